#pragma once
// An expander: a header band with a chevron and a caption, and a content area under it that
// shows while expanded. A click on the header toggles it; ExpandedChanged follows every change,
// from a click or from code. The expander does not resize itself: its owner decides the height
// for each state. Children go into Content().

#include <QColor>
#include <QWidget>

class TExpander : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded NOTIFY ExpandedChanged)
    Q_PROPERTY(QColor HeaderFill READ HeaderFill WRITE SetHeaderFill)
    Q_PROPERTY(QColor HeaderTextColor READ HeaderTextColor WRITE SetHeaderTextColor)
    Q_PROPERTY(QColor ChevronColor READ ChevronColor WRITE SetChevronColor)
    Q_PROPERTY(QColor ContentFill READ ContentFill WRITE SetContentFill)
    Q_PROPERTY(QColor Stroke READ Stroke WRITE SetStroke)

public:
    static constexpr int HeaderHeight = 25;
    static constexpr qreal CornerRadius = 4.0;

    explicit TExpander(QWidget* _Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& _Caption);
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool _Expanded);
    // Height of the content area below the header.
    void SetContentHeight(int _Height);
    int ContentHeight() const { return FContentHeight; }
    QWidget* Content() const { return FContent; }
    QRect HeaderRect() const { return {0, 0, width(), HeaderHeight}; }
    // Where the caption is drawn, right of the chevron.
    QRect CaptionRect() const { return {28, 0, width() - 36, HeaderHeight}; }

    QColor HeaderFill() const { return FHeaderFill; }
    void SetHeaderFill(const QColor& _Color);
    QColor HeaderTextColor() const { return FHeaderTextColor; }
    void SetHeaderTextColor(const QColor& _Color);
    QColor ChevronColor() const { return FChevronColor; }
    void SetChevronColor(const QColor& _Color);
    QColor ContentFill() const { return FContentFill; }
    void SetContentFill(const QColor& _Color);
    QColor Stroke() const { return FStroke; }
    void SetStroke(const QColor& _Color);

Q_SIGNALS:
    void ExpandedChanged(bool _Expanded);

protected:
    void paintEvent(QPaintEvent* _Event) override;
    void resizeEvent(QResizeEvent* _Event) override;
    void mousePressEvent(QMouseEvent* _Event) override;
    void mouseReleaseEvent(QMouseEvent* _Event) override;
    void keyPressEvent(QKeyEvent* _Event) override;

private:
    void PlaceContent();

    QWidget* FContent;
    QString FCaption;
    bool FExpanded = true;
    bool FHeaderPressed = false;
    int FContentHeight = 232;
    QColor FHeaderFill{0xEE, 0xEE, 0xEE};
    QColor FHeaderTextColor{0x3B, 0x3B, 0x3B};
    QColor FChevronColor{0xF2, 0x4E, 0x42};
    QColor FContentFill{0xFA, 0xFA, 0xFA};
    QColor FStroke{0xE0, 0xE0, 0xE0};
};
