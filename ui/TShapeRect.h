#pragma once
// A rectangle of the window's design: fill, stroke, rounded corners. With HitTest it takes the
// mouse itself (presses and moves over it go no further); without, they pass to its parent.
// The colours are properties, so a style sheet can set them (qproperty-Fill).

#include <QColor>
#include <QWidget>

class TShapeRect : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor Fill READ Fill WRITE SetFill)
    Q_PROPERTY(QColor Stroke READ Stroke WRITE SetStroke)
    Q_PROPERTY(qreal StrokeThickness READ StrokeThickness WRITE SetStrokeThickness)
    Q_PROPERTY(qreal Radius READ Radius WRITE SetRadius)
    Q_PROPERTY(bool HitTest READ HitTest WRITE SetHitTest)

public:
    explicit TShapeRect(QWidget* _Parent = nullptr);

    QColor Fill() const { return FFill; }
    void SetFill(const QColor& _Fill);
    QColor Stroke() const { return FStroke; }
    void SetStroke(const QColor& _Stroke);
    qreal StrokeThickness() const { return FStrokeThickness; }
    void SetStrokeThickness(qreal _Thickness);
    qreal Radius() const { return FRadius; }
    void SetRadius(qreal _Radius);
    bool HitTest() const { return FHitTest; }
    void SetHitTest(bool _HitTest) { FHitTest = _HitTest; }

protected:
    void paintEvent(QPaintEvent* _Event) override;
    void mousePressEvent(QMouseEvent* _Event) override;
    void mouseMoveEvent(QMouseEvent* _Event) override;
    void mouseReleaseEvent(QMouseEvent* _Event) override;

private:
    QColor FFill = Qt::transparent;
    QColor FStroke = Qt::transparent;
    qreal FStrokeThickness = 1.0;
    qreal FRadius = 0.0;
    bool FHitTest = false;
};
