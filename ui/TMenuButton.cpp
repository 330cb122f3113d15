/*
 * Paints a checkable side-menu button itself: a state fill, an SVG icon recoloured to the glyph
 * colour, and the caption. Hover is tracked through enter and leave events in FHovered, because
 * paintEvent chooses the fill from it. The colour and icon setters only store the value and
 * repaint.
 */
#include "ui/TMenuButton.h"

#include <QEnterEvent>
#include <QPainter>

#include "ui/SvgPaint.h"

TMenuButton::TMenuButton(QWidget* _Parent) : QAbstractButton(_Parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void TMenuButton::SetIconPath(const QString& _Path) {
    FIconPath = _Path;
    update();
}

void TMenuButton::SetGlyphColor(const QColor& _Color) {
    FGlyphColor = _Color;
    update();
}

void TMenuButton::SetTextColor(const QColor& _Color) {
    FTextColor = _Color;
    update();
}

void TMenuButton::SetHoverFill(const QColor& _Color) {
    FHoverFill = _Color;
    update();
}

void TMenuButton::SetCheckedFill(const QColor& _Color) {
    FCheckedFill = _Color;
    update();
}

void TMenuButton::SetAccentColor(const QColor& _Color) {
    FAccentColor = _Color;
    update();
}

QSize TMenuButton::sizeHint() const {
    // Caption start, caption width and a 12 px trailing margin, at a fixed height of 50. A caption
    // 80 px wide gives 156 x 50.
    return {TextX + fontMetrics().horizontalAdvance(text()) + 12, 50};
}

void TMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The checked look wins over hover. An unchecked button gets the hover fill while hovered or
    // held down, and no fill otherwise.
    if (isChecked()) {
        painter.fillRect(rect(), FCheckedFill);
        painter.fillRect(QRect(0, 0, AccentWidth, height()), FAccentColor);
    } else if (FHovered || isDown()) {
        painter.fillRect(rect(), FHoverFill);
    }
    // The icon is centred on x 21 and vertically. At a height of 50: left 21 - 14 = 7, top (50 -
    // 28) / 2 = 11.
    const QRect icon(IconCenterX - IconSize / 2, (height() - IconSize) / 2, IconSize, IconSize);
    // The pixmap is requested at the icon's size, with the screen's pixel ratio and the glyph
    // colour.
    painter.drawPixmap(icon.topLeft(),
                       SvgPixmap(FIconPath, icon.size(), devicePixelRatioF(), FGlyphColor));
    painter.setPen(FTextColor);
    painter.setFont(font());
    painter.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void TMenuButton::enterEvent(QEnterEvent* _Event) {
    // Set before repainting so the hover fill appears at once. The base handler is still called so
    // QAbstractButton's own handling runs.
    FHovered = true;
    update();
    QAbstractButton::enterEvent(_Event);
}

void TMenuButton::leaveEvent(QEvent* _Event) {
    FHovered = false;
    update();
    QAbstractButton::leaveEvent(_Event);
}
