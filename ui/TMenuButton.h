#pragma once
// A stays-pressed button of the side menu: its icon centred in the collapsed menu's strip and
// its caption to the right of that strip, so that the collapsed menu shows only the icons.
// A pressed button shows an accent bar at its leading edge.

#include <QAbstractButton>
#include <QColor>

class TMenuButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor GlyphColor READ GlyphColor WRITE SetGlyphColor)
    Q_PROPERTY(QColor TextColor READ TextColor WRITE SetTextColor)
    Q_PROPERTY(QColor HoverFill READ HoverFill WRITE SetHoverFill)
    Q_PROPERTY(QColor CheckedFill READ CheckedFill WRITE SetCheckedFill)
    Q_PROPERTY(QColor AccentColor READ AccentColor WRITE SetAccentColor)

public:
    // Layout inside the button (the button starts 16 px from the menu's left edge).
    static constexpr int IconSize = 28;
    static constexpr int IconCenterX = 21; // the centre of a 74 px strip
    static constexpr int TextX = 64;
    static constexpr int AccentWidth = 4;

    explicit TMenuButton(QWidget* _Parent = nullptr);

    void SetIconPath(const QString& _Path);
    QString IconPath() const { return FIconPath; }

    QColor GlyphColor() const { return FGlyphColor; }
    void SetGlyphColor(const QColor& _Color);
    QColor TextColor() const { return FTextColor; }
    void SetTextColor(const QColor& _Color);
    QColor HoverFill() const { return FHoverFill; }
    void SetHoverFill(const QColor& _Color);
    QColor CheckedFill() const { return FCheckedFill; }
    void SetCheckedFill(const QColor& _Color);
    QColor AccentColor() const { return FAccentColor; }
    void SetAccentColor(const QColor& _Color);

    QSize sizeHint() const override;
    // Where the caption is drawn.
    QRect CaptionRect() const { return {TextX, 0, width() - TextX, height()}; }

protected:
    void paintEvent(QPaintEvent* _Event) override;
    void enterEvent(QEnterEvent* _Event) override;
    void leaveEvent(QEvent* _Event) override;

private:
    QString FIconPath;
    QColor FGlyphColor{0xF5, 0xF5, 0xF5};
    QColor FTextColor{Qt::white};
    QColor FHoverFill{255, 255, 255, 20};
    QColor FCheckedFill{255, 255, 255, 28};
    QColor FAccentColor{0xF2, 0x4E, 0x42};
    bool FHovered = false;
};
