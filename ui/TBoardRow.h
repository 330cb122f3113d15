#pragma once
// One connected board on the boards page: its identifier, the operator's label (an edit, for
// listed boards), its size, one lamp per relay with the state read back, what the program makes
// of it, and the actions "Configure" (its channels on the channels page) and "New identifier…".
// The row tells what the operator did through its signals; the page fills it (BoardsPage.h).
// Its texts are data or set in the window's language by the page, never through the
// translation engine.

#include <QColor>
#include <QWidget>

#include "relay/TBoardStatus.h"

class QLabel;
class QPushButton;
class TExitEdit;
class TRelayLamps;

class TBoardRow : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Fill READ Fill WRITE SetFill)
    Q_PROPERTY(QColor Stroke READ Stroke WRITE SetStroke)
    Q_PROPERTY(QColor AlertColor READ AlertColor WRITE SetAlertColor)

public:
    static constexpr int RowHeight = 66;

    explicit TBoardRow(QWidget* _Parent = nullptr);

    // The board shown, its texts in _Lang. The label edit keeps what the operator is typing.
    void SetBoard(const TBoardStatus& _Board, const QString& _Lang);
    const TBoardStatus& Board() const { return FBoard; }

    QColor Fill() const { return FFill; }
    void SetFill(const QColor& _Color);
    QColor Stroke() const { return FStroke; }
    void SetStroke(const QColor& _Color);
    // The status text's colour when something is wrong (a mismatch, a board left aside).
    QColor AlertColor() const { return FAlertColor; }
    void SetAlertColor(const QColor& _Color);

    QLabel* lblId = nullptr;
    TExitEdit* edtLibelle = nullptr;
    QLabel* lblCount = nullptr;
    TRelayLamps* Lamps = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* btConfigure = nullptr;
    QPushButton* btNewId = nullptr;

Q_SIGNALS:
    void ConfigureClicked(const QString& _Id);
    // The board by its path (identifiers may be shared), and the identifier it has now.
    void NewIdClicked(const QByteArray& _Path, const QString& _Id);
    void LabelEdited(const QString& _Id, const QString& _Libelle);

protected:
    void paintEvent(QPaintEvent* _Event) override;
    void resizeEvent(QResizeEvent* _Event) override;

private:
    void Place();
    // The identifier, count and status, elided to their room.
    void ShowTexts();

    TBoardStatus FBoard;
    QString FLang;
    bool FAlert = false;
    QColor FFill{0xFA, 0xFA, 0xFA};
    QColor FStroke{0xE0, 0xE0, 0xE0};
    QColor FAlertColor{0xE5, 0x39, 0x35};
};
