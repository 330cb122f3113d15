#pragma once
// A captioned group of controls. Framed: a card (fill, rounded stroke) with a large caption
// inside its top band, for the pages. Not framed: the caption at the top left with a rule
// under it, for the sections of a page. Children are placed by their owner; the box draws
// only itself.

#include <QColor>
#include <QWidget>

class TGroupBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle)
    Q_PROPERTY(bool Framed READ Framed WRITE SetFramed)
    Q_PROPERTY(QColor Fill READ Fill WRITE SetFill)
    Q_PROPERTY(QColor Stroke READ Stroke WRITE SetStroke)
    Q_PROPERTY(QColor CaptionColor READ CaptionColor WRITE SetCaptionColor)

public:
    // Framed caption band: the caption sits at x 20 in the top 50 px.
    static constexpr int FramedCaptionX = 20;
    static constexpr int FramedCaptionTop = 14;
    // Section caption: text in the top 20 px, rule at y 22.
    static constexpr int SectionCaptionHeight = 20;
    static constexpr int SectionRuleY = 22;

    explicit TGroupBox(const QString& _Title = QString(), QWidget* _Parent = nullptr);

    // Named like QGroupBox's, so code that walks captions treats both alike.
    QString title() const { return FTitle; }
    void setTitle(const QString& _Title);

    bool Framed() const { return FFramed; }
    void SetFramed(bool _Framed);
    QColor Fill() const { return FFill; }
    void SetFill(const QColor& _Color);
    QColor Stroke() const { return FStroke; }
    void SetStroke(const QColor& _Color);
    QColor CaptionColor() const { return FCaptionColor; }
    void SetCaptionColor(const QColor& _Color);

    // Where the caption is drawn.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* _Event) override;

private:
    QString FTitle;
    bool FFramed = false;
    QColor FFill{Qt::white};
    QColor FStroke{0xE0, 0xE0, 0xE0};
    QColor FCaptionColor{0x3B, 0x3B, 0x3B};
};
