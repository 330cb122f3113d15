/*
 * Lays out and fills one board row. The constructor builds the child controls and connects their
 * signals to the row's own signals. SetBoard copies a TBoardStatus into FBoard and refreshes every
 * control. Place and ShowTexts redo the geometry and the elision whenever the width changes. The
 * signals carry values read from FBoard, so they always report the board last passed to SetBoard.
 * paintEvent draws only the rounded background, in the colours of the Fill and Stroke properties.
 */
#include "ui/TBoardRow.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "ui/BoardsPage.h"
#include "ui/Fonts.h"
#include "ui/StyleName.h"
#include "ui/TExitEdit.h"
#include "ui/TRelayLamps.h"
#include "ui/TWidgetCaption.h"

namespace {

// The layout is in pixels: two lines of controls, the first at y 8 and the second at y 36, each 22
// high, inside the row's fixed height of 66.
constexpr int Margin = 12;
constexpr int Gap = 8;
constexpr int Line1 = 8;
constexpr int Line2 = 36;
constexpr int LineHeight = 22;
constexpr int IdWidth = 66;
constexpr int LabelWidth = 170;
constexpr int CountWidth = 70;
constexpr int ConfigureWidth = 104;
constexpr int NewIdWidth = 168;

// A text the row holds as data: one too long for its room ends with "…" and shows whole as
// the tooltip.
void SetElided(QLabel* _Label, const QString& _Text) {
    // Elides to the label's current contents width, so the result depends on Place having set the
    // geometry first.
    const QString shown =
        _Label->fontMetrics().elidedText(_Text, Qt::ElideRight, _Label->contentsRect().width());
    _Label->setText(shown);
    // When the text fits, the tooltip is cleared, so a full text from a narrower width does not
    // remain after a resize.
    _Label->setToolTip(shown == _Text ? QString() : _Text);
}

QLabel* DataLabel(QWidget* _Parent, const char* _Name, const QFont& _Font) {
    auto* label = new QLabel(_Parent);
    label->setObjectName(QLatin1String(_Name));
    label->setProperty(TWidgetCaption::DataProperty, true);
    label->setFont(_Font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

} // namespace

TBoardRow::TBoardRow(QWidget* _Parent) : QWidget(_Parent) {
    setFixedHeight(RowHeight);
    setProperty(TWidgetCaption::DataProperty, true);

    lblId = DataLabel(this, "lblId", RajdhaniFont(17, QFont::Bold));
    edtLibelle = new TExitEdit(this);
    edtLibelle->setObjectName(QStringLiteral("edtLibelle"));
    edtLibelle->setProperty(TWidgetCaption::DataProperty, true);
    SetStyleName(edtLibelle, QStringLiteral("Edit1Style1"));
    edtLibelle->setFont(RobotoFont(12));
    edtLibelle->setMaxLength(50); // RELAIS_MODULE.Libelle
    // Only a listed board's label is reported, and only when it differs from the Libelle last
    // given by SetBoard. Pressing Enter on an unchanged label therefore emits nothing.
    connect(edtLibelle, &QLineEdit::editingFinished, this, [this] {
        if (FBoard.State == bsListed && edtLibelle->text() != FBoard.Libelle) {
            Q_EMIT LabelEdited(FBoard.Id, edtLibelle->text());
        }
    });

    const auto button = [this](const char* _Name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(_Name));
        b->setProperty(TWidgetCaption::DataProperty, true);
        SetStyleName(b, QStringLiteral("CornerButton4Style1"));
        b->setFont(RajdhaniFont(14, QFont::Bold));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    btConfigure = button("btConfigure");
    connect(btConfigure, &QPushButton::clicked, this,
            [this] { Q_EMIT ConfigureClicked(FBoard.Id); });
    btNewId = button("btNewId");
    connect(btNewId, &QPushButton::clicked, this,
            [this] { Q_EMIT NewIdClicked(FBoard.Path, FBoard.Id); });

    lblCount = DataLabel(this, "lblCount", RobotoFont(12));
    Lamps = new TRelayLamps(this);
    Lamps->setObjectName(QStringLiteral("Lamps"));
    lblStatus = DataLabel(this, "lblStatus", RobotoFont(11));
    Place();
}

void TBoardRow::SetBoard(const TBoardStatus& _Board, const QString& _Lang) {
    FBoard = _Board;
    FLang = _Lang;
    const bool listed = _Board.State == bsListed;
    // setCursorPosition(0) makes a label longer than the box show its beginning rather than its
    // end.
    if (!edtLibelle->hasFocus()) {
        edtLibelle->setText(_Board.Libelle);
        edtLibelle->setCursorPosition(0);
    }
    edtLibelle->setVisible(listed); // only a listed board has a configuration to label
    edtLibelle->setPlaceholderText(
        listed ? BoardText(QStringLiteral("Libell\u00E9 de la carte"), _Lang) : QString());
    Lamps->SetState(_Board.RelayCount(), _Board.Relays, _Board.Differing);
    btConfigure->setText(BoardText(QStringLiteral("Configurer"), _Lang));
    btConfigure->setEnabled(listed);
    btNewId->setText(BoardText(QStringLiteral("Nouvel identifiant\u2026"), _Lang));
    // The row is in alert for an unlisted board, any differing relay (a non-zero Differing) or a
    // failing read. The flag is kept so that SetAlertColor can recolour the status later.
    FAlert = !listed || _Board.Differing != 0 || _Board.ReadFailing;
    // An empty style sheet returns the status text to its inherited colour.
    lblStatus->setStyleSheet(FAlert ? QStringLiteral("color: %1;").arg(FAlertColor.name())
                                    : QString());
    ShowTexts();
}

void TBoardRow::ShowTexts() {
    // An empty identifier is shown as "?".
    SetElided(lblId, FBoard.Id.isEmpty() ? QStringLiteral("?") : FBoard.Id);
    // SetElided gave no tooltip because the identifier fits, so the tooltip shows the board's path
    // instead. An elided identifier keeps its full text as the tooltip.
    if (lblId->toolTip().isEmpty()) {
        lblId->setToolTip(QString::fromLocal8Bit(FBoard.Path));
    }
    SetElided(lblCount, RelayCountText(FBoard.RelayCount(), FLang));
    SetElided(lblStatus, BoardStatusText(FBoard, FLang));
}

void TBoardRow::SetFill(const QColor& _Color) {
    FFill = _Color;
    update();
}

void TBoardRow::SetStroke(const QColor& _Color) {
    FStroke = _Color;
    update();
}

void TBoardRow::SetAlertColor(const QColor& _Color) {
    FAlertColor = _Color;
    // Only a row in alert is restyled at once. Other rows take the new colour at the next SetBoard
    // that puts them in alert.
    if (FAlert) {
        lblStatus->setStyleSheet(QStringLiteral("color: %1;").arg(FAlertColor.name()));
    }
}

void TBoardRow::Place() {
    const int w = width();
    lblId->setGeometry(Margin, Line1, IdWidth, LineHeight);
    edtLibelle->setGeometry(Margin + IdWidth + Gap, Line1, LabelWidth, LineHeight);
    // The buttons are anchored to the right edge and are one pixel taller than a line at top and
    // bottom. For example, at width 600, btNewId sits at x 600-12-168 = 420 and btConfigure at
    // 420-8-104 = 308.
    btNewId->setGeometry(w - Margin - NewIdWidth, Line1 - 1, NewIdWidth, LineHeight + 2);
    btConfigure->setGeometry(btNewId->x() - Gap - ConfigureWidth, Line1 - 1, ConfigureWidth,
                             LineHeight + 2);
    lblCount->setGeometry(Margin, Line2, CountWidth, LineHeight);
    const int lampsX = Margin + CountWidth + Gap;
    // The lamp area is sized for eight lamps at TRelayLamps::Pitch plus 2 px, whatever the board's
    // relay count, so the status column starts at the same x on every row.
    const int lampsWidth = 8 * TRelayLamps::Pitch + 2;
    Lamps->setGeometry(lampsX, Line2, lampsWidth, LineHeight);
    const int statusX = lampsX + lampsWidth + Gap;
    // std::max keeps the width from going negative when the row is narrower than its fixed left
    // part.
    lblStatus->setGeometry(statusX, Line2, std::max(w - Margin - statusX, 0), LineHeight);
}

void TBoardRow::resizeEvent(QResizeEvent*) {
    Place();
    // Place must run first, because ShowTexts elides to the widths it has just set.
    ShowTexts(); // the room changed: elide again
}

void TBoardRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(FStroke, 1.0));
    painter.setBrush(FFill);
    // The half-pixel inset puts the 1 px stroke on pixel centres, so the outline is crisp and
    // stays inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}
