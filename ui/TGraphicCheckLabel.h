#pragma once
// A check label: a 24 x 24 check icon and a caption, with a caption, an icon colour and a text
// colour for each of its two states (the themes recolour them, the languages set the
// captions). Clicking it toggles the state and emits clicked(); setting the state from code
// emits only toggled().

#include <QAbstractButton>
#include <QColor>

class TGraphicCheckLabel : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString CaptionChecked READ CaptionChecked WRITE SetCaptionChecked)
    Q_PROPERTY(QString CaptionUnchecked READ CaptionUnchecked WRITE SetCaptionUnchecked)
    Q_PROPERTY(QColor IconColorChecked READ IconColorChecked WRITE SetIconColorChecked)
    Q_PROPERTY(QColor IconColorUnchecked READ IconColorUnchecked WRITE SetIconColorUnchecked)
    Q_PROPERTY(QColor TextColorChecked READ TextColorChecked WRITE SetTextColorChecked)
    Q_PROPERTY(QColor TextColorUnchecked READ TextColorUnchecked WRITE SetTextColorUnchecked)

public:
    static constexpr int IconSize = 24;
    static constexpr int Spacing = 8;

    explicit TGraphicCheckLabel(QWidget* _Parent = nullptr);

    // Both captions at once.
    void SetCaption(const QString& _Caption);
    QString CaptionChecked() const { return FCaptionChecked; }
    void SetCaptionChecked(const QString& _Caption);
    QString CaptionUnchecked() const { return FCaptionUnchecked; }
    void SetCaptionUnchecked(const QString& _Caption);
    // The caption of the current state.
    QString Caption() const { return isChecked() ? FCaptionChecked : FCaptionUnchecked; }

    QColor IconColorChecked() const { return FIconColorChecked; }
    void SetIconColorChecked(const QColor& _Color);
    QColor IconColorUnchecked() const { return FIconColorUnchecked; }
    void SetIconColorUnchecked(const QColor& _Color);
    QColor TextColorChecked() const { return FTextColorChecked; }
    void SetTextColorChecked(const QColor& _Color);
    QColor TextColorUnchecked() const { return FTextColorUnchecked; }
    void SetTextColorUnchecked(const QColor& _Color);
    QColor IconColor() const { return isChecked() ? FIconColorChecked : FIconColorUnchecked; }
    QColor TextColor() const { return isChecked() ? FTextColorChecked : FTextColorUnchecked; }

    // Where the icon is drawn (left, vertically centred).
    QRect IconRect() const;
    // Where the caption is drawn.
    QRect CaptionRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* _Event) override;
    bool hitButton(const QPoint& _Pos) const override;

private:
    QString FCaptionChecked;
    QString FCaptionUnchecked;
    QColor FIconColorChecked{0xF2, 0x4E, 0x42};
    QColor FIconColorUnchecked{0x9E, 0x9E, 0x9E};
    QColor FTextColorChecked{0x3B, 0x3B, 0x3B};
    QColor FTextColorUnchecked{0x3B, 0x3B, 0x3B};
};
