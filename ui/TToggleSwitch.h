#pragma once
// A small on/off switch: a rounded track with a round knob, on at the right (at the left when
// Reversed, like a switch turned by 180 degrees).

#include <QAbstractButton>
#include <QColor>

class TToggleSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor TrackOff READ TrackOff WRITE SetTrackOff)
    Q_PROPERTY(QColor TrackOn READ TrackOn WRITE SetTrackOn)
    Q_PROPERTY(QColor Knob READ Knob WRITE SetKnob)
    Q_PROPERTY(bool Reversed READ Reversed WRITE SetReversed)

public:
    explicit TToggleSwitch(QWidget* _Parent = nullptr);

    QColor TrackOff() const { return FTrackOff; }
    void SetTrackOff(const QColor& _Color);
    QColor TrackOn() const { return FTrackOn; }
    void SetTrackOn(const QColor& _Color);
    QColor Knob() const { return FKnob; }
    void SetKnob(const QColor& _Color);
    bool Reversed() const { return FReversed; }
    void SetReversed(bool _Reversed);

    // The knob's bounds for the current state.
    QRectF KnobRect() const;
    QSize sizeHint() const override { return {41, 20}; }

protected:
    void paintEvent(QPaintEvent* _Event) override;

private:
    QColor FTrackOff{0xBD, 0xBD, 0xBD};
    QColor FTrackOn{0x3B, 0x3B, 0x3B};
    QColor FKnob{Qt::white};
    bool FReversed = false;
};
