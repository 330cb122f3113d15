/*
 * Declares the colours as Qt properties, so the style sheet can set them with qproperty- rules,
 * while the icon path has a plain setter.
 */
#pragma once
// A window command button of the status bar (minimise, maximise or restore, close): a glyph on
// a rounded square that lights up under the pointer.

#include <QAbstractButton>
#include <QColor>

class TWindowButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QColor GlyphColor READ GlyphColor WRITE SetGlyphColor)
    Q_PROPERTY(QColor HoverFill READ HoverFill WRITE SetHoverFill)
    Q_PROPERTY(QColor HoverGlyphColor READ HoverGlyphColor WRITE SetHoverGlyphColor)

public:
    // The glyph's side in pixels, centred in whatever size the button has.
    static constexpr int GlyphSize = 15;
    static constexpr qreal CornerRadius = 3.0;

    explicit TWindowButton(QWidget* _Parent = nullptr);

    void SetIconPath(const QString& _Path);
    QString IconPath() const { return FIconPath; }

    QColor GlyphColor() const { return FGlyphColor; }
    void SetGlyphColor(const QColor& _Color);
    QColor HoverFill() const { return FHoverFill; }
    void SetHoverFill(const QColor& _Color);
    QColor HoverGlyphColor() const { return FHoverGlyphColor; }
    void SetHoverGlyphColor(const QColor& _Color);

    // 25 square, the size Realign gives each of these buttons in the main window.
    QSize sizeHint() const override { return {25, 25}; }

protected:
    void paintEvent(QPaintEvent* _Event) override;
    void enterEvent(QEnterEvent* _Event) override;
    void leaveEvent(QEvent* _Event) override;

private:
    QString FIconPath;
    QColor FGlyphColor{0x3B, 0x3B, 0x3B};
    // Black at low alpha, so the hover darkens whatever lies behind the button.
    QColor FHoverFill{0, 0, 0, 28};
    QColor FHoverGlyphColor{0x3B, 0x3B, 0x3B};
    // Set by enterEvent and cleared by leaveEvent; a pressed button also shows lit, through
    // isDown.
    bool FHovered = false;
};
