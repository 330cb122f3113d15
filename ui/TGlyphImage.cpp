/*
 * Holds a list of image paths and an index into it, repainting only when the effective index
 * changes or the tint is set; painting draws the current path through SvgPixmap at the widget's
 * size and pixel ratio with the tint, and presses are ignored.
 */
#include "ui/TGlyphImage.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/SvgPaint.h"

TGlyphImage::TGlyphImage(QWidget* _Parent) : QWidget(_Parent) {}

void TGlyphImage::SetImages(const QStringList& _Paths) {
    FImages = _Paths;
    // Re-applies the old index, so one beyond the new list becomes -1.
    SetImageIndex(FImageIndex);
}

void TGlyphImage::SetImageIndex(int _Index) {
    const int index = (_Index >= 0 && _Index < FImages.size()) ? _Index : -1;
    if (index != FImageIndex) {
        FImageIndex = index;
        update();
    }
}

QString TGlyphImage::CurrentImage() const {
    return FImageIndex >= 0 ? FImages.at(FImageIndex) : QString();
}

void TGlyphImage::SetTint(const QColor& _Tint) {
    FTint = _Tint;
    update();
}

void TGlyphImage::paintEvent(QPaintEvent*) {
    if (FImageIndex < 0) {
        return;
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, SvgPixmap(CurrentImage(), size(), devicePixelRatioF(), FTint));
}

void TGlyphImage::mousePressEvent(QMouseEvent* _Event) {
    _Event->ignore();
}
