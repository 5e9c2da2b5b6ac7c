#pragma once
// Helpers of the tests that grab the window under Xvfb: where the pictures
// go, and colours read robustly against antialiasing.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QString>

class QQuickItem;
class QQuickWindow;

namespace screens {

// screens/ beside the test binary (made when missing), for a look by eye.
QString screensDir();
// Lets the window settle, grabs it and saves it as screens/NAME.png; false
// when there is no window or picture.
bool saveShot(QQuickWindow* window, const QString& name);
// Grabs every other visible window (a message box is a window of its own)
// and saves it as screens/NAME.png, NAME_2.png, ...; false when there is none.
bool saveOtherWindows(QQuickWindow* main, const QString& name);
// Mean colour of the square of 2 * half + 1 pixels around `centre`.
QColor meanColour(const QImage& image, QPoint centre, int half = 3);
// Each channel within `tolerance` of the other's.
bool near(const QColor& a, const QColor& b, int tolerance = 12);
// The item's own rectangle in window coordinates (empty for no item).
QRectF sceneRect(QQuickItem* item);

}  // namespace screens
