#pragma once
// An image taken from a list by index (the flag, the relay link, the logos): SVG files drawn
// to the widget's size, optionally in one flat colour. Index -1, or any index outside the list,
// shows nothing. It takes no mouse input of its own: presses and moves go to its parent.

#include <QColor>
#include <QStringList>
#include <QWidget>

class TGlyphImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(QColor Tint READ Tint WRITE SetTint)

public:
    explicit TGlyphImage(QWidget* _Parent = nullptr);

    void SetImages(const QStringList& _Paths);
    const QStringList& Images() const { return FImages; }

    int ImageIndex() const { return FImageIndex; }
    // Out-of-range indexes are kept as -1.
    void SetImageIndex(int _Index);
    // The path shown now, or empty.
    QString CurrentImage() const;

    // The flat-colour effect; an invalid colour draws the images as they are.
    QColor Tint() const { return FTint; }
    void SetTint(const QColor& _Tint);

protected:
    void paintEvent(QPaintEvent* _Event) override;
    void mousePressEvent(QMouseEvent* _Event) override;

private:
    QStringList FImages;
    int FImageIndex = -1;
    QColor FTint;
};
