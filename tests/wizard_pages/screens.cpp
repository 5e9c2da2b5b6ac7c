/*
 * Turns windows into PNG files and reads colours and positions for checks on such pictures. Both
 * save functions take their folder from screensDir, which creates it on demand, so no setup call
 * is needed.
 */
#include "screens.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdlib>

namespace screens {

QString screensDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(dir);
    return dir;
}

bool saveShot(QQuickWindow* window, const QString& name)
{
    // Keeps the event loop running, so pending changes can be drawn before the grab.
    QTest::qWait(200);
    const QImage shot = window ? window->grabWindow() : QImage();
    return !shot.isNull() && shot.save(QStringLiteral("%1/%2.png").arg(screensDir(), name));
}

bool saveOtherWindows(QQuickWindow* main, const QString& name)
{
    QTest::qWait(200);
    int saved = 0;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        if (!quick || quick == main || !quick->isVisible())
            continue;
        const QImage shot = quick->grabWindow();
        // The number advances only after a successful save, so names stay without gaps: the first
        // picture saved is NAME, the next NAME_2.
        const QString file = saved == 0 ? name : QStringLiteral("%1_%2").arg(name).arg(saved + 1);
        if (!shot.isNull() && shot.save(QStringLiteral("%1/%2.png").arg(screensDir(), file)))
            ++saved;
    }
    return saved > 0;
}

QColor meanColour(const QImage& image, QPoint centre, int half)
{
    // The square must lie inside the image and half must not be negative, or n stays 0 and the
    // division fails; half = 3 averages 49 pixels.
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = centre.y() - half; y <= centre.y() + half; ++y)
        for (int x = centre.x() - half; x <= centre.x() + half; ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    // The limit is inclusive and alpha is ignored: with tolerance 12, 100 matches 112 but not 113.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QRectF sceneRect(QQuickItem* item)
{
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

}  // namespace screens
