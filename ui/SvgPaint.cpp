/*
 * Renders SVG files to pixmaps with QSvgRenderer and caches each result in QPixmapCache. The cache
 * key is built from the path, logical size, device pixel ratio and tint, so painting the same
 * glyph again skips parsing and drawing. A file that fails to load is cached too, as a transparent
 * pixmap. SvgIsValid parses the file again on every call.
 */
#include "ui/SvgPaint.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

QPixmap SvgPixmap(const QString& _Path, QSize _Size, qreal _DevicePixelRatio, const QColor& _Tint) {
    if (_Size.isEmpty()) {
        return {};
    }
    const QString key = QStringLiteral("svg:%1:%2x%3:%4:%5")
                            .arg(_Path)
                            .arg(_Size.width())
                            .arg(_Size.height())
                            .arg(_DevicePixelRatio)
                            .arg(_Tint.isValid() ? _Tint.rgba() : 0u);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    // The image is allocated in device pixels. For example, 24×24 at ratio 1.5 gives a 36×36
    // image.
    const QSize device = (QSizeF(_Size) * _DevicePixelRatio).toSize();
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(_Path);
    if (renderer.isValid()) {
        QSizeF drawn = renderer.defaultSize();
        // The drawing is scaled to fit and then centred. For example, a 100×50 drawing in a 36×36
        // image becomes 36×18 and is placed at y 9.
        drawn.scale(QSizeF(device), Qt::KeepAspectRatio);
        const QPointF origin((device.width() - drawn.width()) / 2.0,
                             (device.height() - drawn.height()) / 2.0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(origin, drawn));
        if (_Tint.isValid()) {
            // SourceIn keeps each pixel's alpha and replaces its colour with the tint, so
            // antialiased edges stay soft.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), _Tint);
        }
    }
    // With the ratio set, the pixmap measures _Size in logical pixels when it is painted.
    image.setDevicePixelRatio(_DevicePixelRatio);
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

bool SvgIsValid(const QString& _Path) {
    const QSvgRenderer renderer(_Path);
    return renderer.isValid() && !renderer.defaultSize().isEmpty();
}
