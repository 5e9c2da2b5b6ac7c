/*
 * Paints a QQuickPaintedItem straight into an image and judges the result by colour, so that tests
 * can look at a drawing without a scene graph.
 */
#pragma once
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QQuickPaintedItem>

#include <cstdlib>

// Paints an item into an image of its size (no window needed).
inline QImage renderItem(QQuickPaintedItem &item, const QColor &background = Qt::transparent)
{
    QImage image(int(item.width()), int(item.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    item.paint(&painter);
    painter.end();
    return image;
}

// Colour equality within a tolerance per channel (antialiasing, premultiplication).
inline bool near(QRgb a, const QColor &b, int tolerance = 12)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

inline int countPixels(const QImage &image, const QColor &color, int tolerance = 12,
                       const QRect &area = QRect())
{
    // A null area stands for the whole image; any other is cut to the image, so pixel() is not
    // asked for coordinates outside.
    const QRect r = area.isNull() ? image.rect() : area.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Pixels of alpha 200 or less do not count, which leaves out the faint edge pixels of
            // antialiased shapes.
            if (qAlpha(p) > 200 && near(p, color, tolerance))
                ++n;
        }
    return n;
}
