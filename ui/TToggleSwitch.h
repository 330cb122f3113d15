#pragma once
// A small on/off switch: a rounded track with a round knob, on at the right.

#include <QAbstractButton>
#include <QColor>

class TToggleSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor TrackOff READ TrackOff WRITE SetTrackOff)
    Q_PROPERTY(QColor TrackOn READ TrackOn WRITE SetTrackOn)
    Q_PROPERTY(QColor Knob READ Knob WRITE SetKnob)

public:
    explicit TToggleSwitch(QWidget* _Parent = nullptr);

    QColor TrackOff() const { return FTrackOff; }
    void SetTrackOff(const QColor& _Color);
    QColor TrackOn() const { return FTrackOn; }
    void SetTrackOn(const QColor& _Color);
    QColor Knob() const { return FKnob; }
    void SetKnob(const QColor& _Color);

    // The knob's bounds for the current state.
    QRectF KnobRect() const;
    QSize sizeHint() const override { return {41, 20}; }

protected:
    void paintEvent(QPaintEvent* _Event) override;

private:
    QColor FTrackOff{0xBD, 0xBD, 0xBD};
    QColor FTrackOn{0x3B, 0x3B, 0x3B};
    QColor FKnob{Qt::white};
};
