/*
 * Draws the switch as a checkable button: the track's colour shows the state, and so does the
 * knob's side, which Reversed swaps. Setters only store a value and repaint. Clicks, checking and
 * focus come from QAbstractButton.
 */
#include "ui/TToggleSwitch.h"

#include <QPainter>

TToggleSwitch::TToggleSwitch(QWidget* _Parent) : QAbstractButton(_Parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void TToggleSwitch::SetTrackOff(const QColor& _Color) {
    FTrackOff = _Color;
    update();
}

void TToggleSwitch::SetTrackOn(const QColor& _Color) {
    FTrackOn = _Color;
    update();
}

void TToggleSwitch::SetKnob(const QColor& _Color) {
    FKnob = _Color;
    update();
}

void TToggleSwitch::SetReversed(bool _Reversed) {
    FReversed = _Reversed;
    update();
}

QRectF TToggleSwitch::KnobRect() const {
    const qreal d = height() - 4.0;
    // The knob sits right when checked differs from Reversed. Example: at 41×20 the knob is 16
    // across, at x 23 when on and at x 2 when off.
    const qreal x = isChecked() != FReversed ? width() - 2.0 - d : 2.0;
    return {x, 2.0, d, d};
}

void TToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The track colour follows isChecked alone; Reversed moves only the knob.
    painter.setBrush(isChecked() ? FTrackOn : FTrackOff);
    const qreal r = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()), r, r);
    painter.setBrush(FKnob);
    painter.drawEllipse(KnobRect());
    if (hasFocus()) {
        painter.setPen(QPen(FTrackOn, 1.0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // Inset by half a pixel, so the one-pixel dotted ring falls on whole pixels inside the
        // bounds.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }
}
