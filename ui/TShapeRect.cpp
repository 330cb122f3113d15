/*
 * Paints a plain or rounded rectangle from four properties, and uses the HitTest flag to decide
 * whether mouse presses, moves and releases stop here or go on to the parent. Each setter stores
 * its value and schedules a repaint; paintEvent reads them all again on every paint.
 */
#include "ui/TShapeRect.h"

#include <QMouseEvent>
#include <QPainter>

TShapeRect::TShapeRect(QWidget* _Parent) : QWidget(_Parent) {}

void TShapeRect::SetFill(const QColor& _Fill) {
    FFill = _Fill;
    update();
}

void TShapeRect::SetStroke(const QColor& _Stroke) {
    FStroke = _Stroke;
    update();
}

void TShapeRect::SetStrokeThickness(qreal _Thickness) {
    FStrokeThickness = _Thickness;
    update();
}

void TShapeRect::SetRadius(qreal _Radius) {
    FRadius = _Radius;
    update();
}

void TShapeRect::paintEvent(QPaintEvent*) {
    // A stroke counts only when it is both visible and thicker than zero. With no visible fill and
    // no stroke, nothing is painted and no painter is opened.
    const bool stroked = FStroke.alpha() > 0 && FStrokeThickness > 0;
    if (FFill.alpha() == 0 && !stroked) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, FRadius > 0);
    // The stroke lies inside the bounds, as a design tool draws it.
    const qreal inset = stroked ? FStrokeThickness / 2.0 : 0.0;
    // Example: thickness 2 on a 100×20 widget gives an inset of 1 and a rectangle of 98×18 at
    // (1,1). The 2 px pen is centred on that edge, so its outer side meets the widget's bounds.
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(stroked ? QPen(FStroke, FStrokeThickness) : QPen(Qt::NoPen));
    painter.setBrush(FFill.alpha() > 0 ? QBrush(FFill) : QBrush(Qt::NoBrush));
    if (FRadius > 0) {
        painter.drawRoundedRect(r, FRadius, FRadius);
    } else {
        painter.drawRect(r);
    }
}

void TShapeRect::mousePressEvent(QMouseEvent* _Event) {
    // Accepted, the event ends at this widget; ignored, Qt hands it on to the parent widget.
    _Event->setAccepted(FHitTest);
}

void TShapeRect::mouseMoveEvent(QMouseEvent* _Event) {
    _Event->setAccepted(FHitTest);
}

void TShapeRect::mouseReleaseEvent(QMouseEvent* _Event) {
    _Event->setAccepted(FHitTest);
}
