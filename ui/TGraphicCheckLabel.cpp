/*
 * Draws a checkable button as a rounded check box followed by a caption, keeping one caption, one
 * icon colour and one text colour for each state and picking among them by isChecked() at paint
 * time. Each setter stores its value and schedules a repaint; the caption setters also refresh the
 * accessible name to the current state's caption. IconRect and CaptionRect split the width into
 * the 24 px icon cell on the left and the caption from x 32 on. paintEvent and hitButton both use
 * these rects and Caption().
 */
#include "ui/TGraphicCheckLabel.h"

#include <QPainter>
#include <QPainterPath>

TGraphicCheckLabel::TGraphicCheckLabel(QWidget* _Parent) : QAbstractButton(_Parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // toggled fires both on a click and on setChecked from code, so the accessible name and the
    // drawing follow the state whichever way it changed.
    connect(this, &QAbstractButton::toggled, this, [this] {
        setAccessibleName(Caption());
        update();
    });
}

void TGraphicCheckLabel::SetCaption(const QString& _Caption) {
    FCaptionChecked = _Caption;
    FCaptionUnchecked = _Caption;
    setAccessibleName(Caption());
    // sizeHint measures both captions, so the layout must be asked to reread it.
    updateGeometry();
    update();
}

void TGraphicCheckLabel::SetCaptionChecked(const QString& _Caption) {
    FCaptionChecked = _Caption;
    setAccessibleName(Caption());
    update();
}

void TGraphicCheckLabel::SetCaptionUnchecked(const QString& _Caption) {
    FCaptionUnchecked = _Caption;
    setAccessibleName(Caption());
    update();
}

void TGraphicCheckLabel::SetIconColorChecked(const QColor& _Color) {
    FIconColorChecked = _Color;
    update();
}

void TGraphicCheckLabel::SetIconColorUnchecked(const QColor& _Color) {
    FIconColorUnchecked = _Color;
    update();
}

void TGraphicCheckLabel::SetTextColorChecked(const QColor& _Color) {
    FTextColorChecked = _Color;
    update();
}

void TGraphicCheckLabel::SetTextColorUnchecked(const QColor& _Color) {
    FTextColorUnchecked = _Color;
    update();
}

QRect TGraphicCheckLabel::IconRect() const {
    // Vertically centred. For a height of 30: top = (30 - 24) / 2 = 3, so the cell is (0, 3, 24,
    // 24).
    return {0, (height() - IconSize) / 2, IconSize, IconSize};
}

QRect TGraphicCheckLabel::CaptionRect() const {
    // Starts after the icon and the gap, 24 + 8 = 32 px in. For a width of 242 the caption gets
    // (32, 0, 210, height).
    return {IconSize + Spacing, 0, width() - IconSize - Spacing, height()};
}

QSize TGraphicCheckLabel::sizeHint() const {
    // Uses the wider of the two captions, so toggling never changes the size hint. The height is
    // the larger of the 24 px icon and the font's line height.
    const int text = std::max(fontMetrics().horizontalAdvance(FCaptionChecked),
                              fontMetrics().horizontalAdvance(FCaptionUnchecked));
    return {IconSize + Spacing + text, std::max(IconSize, fontMetrics().height())};
}

void TGraphicCheckLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box sits 3 px inside the 24 px icon cell, like a design-tool check icon.
    const QRectF box = QRectF(IconRect()).adjusted(3, 3, -3, -3);
    if (isChecked()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(IconColor());
        painter.drawRoundedRect(box, 3, 3);
        QPainterPath tick;
        // The tick's three points are fractions of the 18 px box. With the box's left edge at 3,
        // the first point's x is 3 + 18 * 0.22 = 6.96.
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.32);
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(IconColor(), 2.0));
        painter.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the path and spreads 1 px outward. Insetting the path by 1 px
        // puts the stroke's outer edge on the filled box's edge, so both states have the same
        // outer size.
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2.5, 2.5);
    }
    painter.setPen(TextColor());
    painter.setFont(font());
    painter.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     Caption());
}

bool TGraphicCheckLabel::hitButton(const QPoint& _Pos) const {
    // The icon and the caption react, not the empty rest of the box.
    const int textWidth = fontMetrics().horizontalAdvance(Caption());
    // The hit area is as wide as icon, gap and current caption, over the full height. For a
    // caption 100 px wide, only clicks with x from 0 to 131 press the button.
    return QRect(0, 0, IconSize + Spacing + textWidth, height()).contains(_Pos);
}
