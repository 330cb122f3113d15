/*
 * Keeps a relay count, an optional bitmask of the states read back and a bitmask of relays to
 * ring. SetState stores them, rebuilds the tooltip from them, and asks for a new size and a
 * repaint. paintEvent reads the same fields and draws one circle per relay, Pitch px apart.
 */
#include "ui/TRelayLamps.h"

#include <algorithm>

#include <QPainter>

TRelayLamps::TRelayLamps(QWidget* _Parent) : QWidget(_Parent) {
    // The widget keeps receiving mouse events, so hovering over it can bring up its tooltip.
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void TRelayLamps::SetState(int _Count, std::optional<std::uint8_t> _Relays,
                           std::uint8_t _Differing) {
    // Clamped to 0..8, the number of bits in the mask. A count of 12 becomes 8, and -1 becomes 0.
    FCount = std::clamp(_Count, 0, 8);
    FRelays = _Relays;
    FDiffering = _Differing;
    QString tip;
    for (int n = 1; n <= FCount; ++n) {
        // Bit n-1 is relay n. With a mask of 0b101 and a count of 3, relays 1 and 3 read on and
        // relay 2 reads off.
        const bool on = FRelays && ((*FRelays >> (n - 1)) & 1) != 0;
        // One line per relay, with a newline before every line after the first, such as "2: off
        // (!)". A count of 0 leaves the tooltip empty.
        tip += QStringLiteral("%1%2: %3%4")
                   .arg(n > 1 ? QStringLiteral("\n") : QString())
                   .arg(n)
                   .arg(!FRelays ? QStringLiteral("?")
                        : on     ? QStringLiteral("on")
                                 : QStringLiteral("off"))
                   .arg(((FDiffering >> (n - 1)) & 1) != 0 ? QStringLiteral(" (!)") : QString());
    }
    setToolTip(tip);
    updateGeometry();
    update();
}

void TRelayLamps::SetOnColor(const QColor& _Color) {
    FOnColor = _Color;
    update();
}

void TRelayLamps::SetOffColor(const QColor& _Color) {
    FOffColor = _Color;
    update();
}

void TRelayLamps::SetMismatchColor(const QColor& _Color) {
    FMismatchColor = _Color;
    update();
}

QSize TRelayLamps::sizeHint() const {
    // Room for every lamp plus a 2 px left margin, and at least one lamp. A count of 3 gives 3 *
    // 19 + 2 = 59 by 20; a count of 0 gives 21 by 20.
    return {std::max(FCount, 1) * Pitch + 2, LampSize + 6};
}

void TRelayLamps::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = (height() - LampSize) / 2.0;
    for (int n = 1; n <= FCount; ++n) {
        // Lamps start at x 2, 21, 40 and so on: 14 px circles with 5 px between them.
        const QRectF lamp(2 + (n - 1) * Pitch, top, LampSize, LampSize);
        const bool known = FRelays.has_value();
        const bool on = known && ((*FRelays >> (n - 1)) & 1) != 0;
        QPen pen(FOffColor, 1.5);
        if (!known) {
            pen.setStyle(Qt::DotLine);
        }
        // On: filled, with an outline darker than the fill. Off: a hollow grey circle. Unknown:
        // the same circle drawn dotted.
        painter.setPen(on ? QPen(FOnColor.darker(120), 1.5) : pen);
        painter.setBrush(on ? FOnColor : QColor(Qt::transparent));
        painter.drawEllipse(lamp.adjusted(1, 1, -1, -1));
        if (((FDiffering >> (n - 1)) & 1) != 0) {
            painter.setPen(QPen(FMismatchColor, 2.5));
            painter.setBrush(Qt::NoBrush);
            // The ring is drawn 1.5 px outside the lamp cell, so it circles the lamp without
            // covering its fill.
            painter.drawEllipse(lamp.adjusted(-1.5, -1.5, 1.5, 1.5));
        }
    }
}
