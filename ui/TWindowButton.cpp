/*
 * Paints a flat window command button: a rounded square fill only while hovered or pressed, and a
 * centred SVG glyph tinted with either the normal or the hover colour. Enter and leave events
 * track the hover state. Each setter and each hover change schedules a repaint.
 */
#include "ui/TWindowButton.h"

#include <QPainter>

#include "ui/SvgPaint.h"

TWindowButton::TWindowButton(QWidget* _Parent) : QAbstractButton(_Parent) {
    // NoFocus keeps a click on the button from taking focus away from the control that had it.
    setFocusPolicy(Qt::NoFocus);
}

void TWindowButton::SetIconPath(const QString& _Path) {
    FIconPath = _Path;
    update();
}

void TWindowButton::SetGlyphColor(const QColor& _Color) {
    FGlyphColor = _Color;
    update();
}

void TWindowButton::SetHoverFill(const QColor& _Color) {
    FHoverFill = _Color;
    update();
}

void TWindowButton::SetHoverGlyphColor(const QColor& _Color) {
    FHoverGlyphColor = _Color;
    update();
}

void TWindowButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = FHovered || isDown();
    if (lit) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(FHoverFill);
        painter.drawRoundedRect(QRectF(rect()), CornerRadius, CornerRadius);
    }
    // Example: at 25×25 the glyph box is 15×15 at (5,5); integer division rounds an odd gap down.
    const QRect glyph((width() - GlyphSize) / 2, (height() - GlyphSize) / 2, GlyphSize, GlyphSize);
    painter.drawPixmap(glyph.topLeft(), SvgPixmap(FIconPath, glyph.size(), devicePixelRatioF(),
                                                  lit ? FHoverGlyphColor : FGlyphColor));
}

void TWindowButton::enterEvent(QEnterEvent* _Event) {
    FHovered = true;
    update();
    QAbstractButton::enterEvent(_Event);
}

void TWindowButton::leaveEvent(QEvent* _Event) {
    FHovered = false;
    update();
    QAbstractButton::leaveEvent(_Event);
}
