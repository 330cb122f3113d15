/*
 * Stores a title, a framed flag and three colours; each setter schedules a repaint. paintEvent
 * picks the card or the rule from FFramed, then draws the title into CaptionRect, which other code
 * can also ask for.
 */
#include "ui/TGroupBox.h"

#include <QPainter>

TGroupBox::TGroupBox(const QString& _Title, QWidget* _Parent) : QWidget(_Parent), FTitle(_Title) {}

void TGroupBox::setTitle(const QString& _Title) {
    FTitle = _Title;
    update();
}

void TGroupBox::SetFramed(bool _Framed) {
    FFramed = _Framed;
    update();
}

void TGroupBox::SetFill(const QColor& _Color) {
    FFill = _Color;
    update();
}

void TGroupBox::SetStroke(const QColor& _Color) {
    FStroke = _Color;
    update();
}

void TGroupBox::SetCaptionColor(const QColor& _Color) {
    FCaptionColor = _Color;
    update();
}

QRect TGroupBox::CaptionRect() const {
    if (FFramed) {
        // The framed band is inset 20 px on both sides. For a width of 600 this gives (20, 14,
        // 560, 26).
        return {FramedCaptionX, FramedCaptionTop, width() - 2 * FramedCaptionX, 26};
    }
    return {0, 0, width(), SectionCaptionHeight};
}

void TGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (FFramed) {
        painter.setPen(QPen(FStroke, 1.0));
        painter.setBrush(FFill);
        // The half-pixel inset lands the 1 px stroke on whole pixels inside the widget, so it is
        // neither blurred nor clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    } else {
        // A 1 px rule 2 px below the 20 px caption band.
        painter.fillRect(QRect(0, SectionRuleY, width(), 1), FStroke);
    }
    painter.setPen(FCaptionColor);
    painter.setFont(font());
    painter.drawText(CaptionRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FTitle);
}
