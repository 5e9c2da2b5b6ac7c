// Draws the monitor's artwork into monitor/qml/images. Not part of the build;
// run by hand after changing a picture:
//   g++ -std=c++17 -fPIC make_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/make_images
//   QT_QPA_PLATFORM=offscreen /tmp/make_images ../images
#include <QtGui>

#include <cmath>
#include <functional>

namespace {

const QColor kIcon("#E3E3E3");

// Paints one picture through draw on a transparent canvas and writes it to dir/name, the file
// format following the name's extension. The directory must exist, and a failed write ends the run
// through qFatal.
void save(const QString& dir, const QString& name, QSize size, const std::function<void(QPainter&)>& draw,
          bool opaque = false)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // Painting has to end before img is reassigned or saved, since the painter still works on its
    // pixels.
    p.end();
    // JPEG stores no alpha, so the finished picture is flattened to RGB first; 92 below is its
    // quality, while -1 keeps the format's default.
    if (opaque)
        img = img.convertToFormat(QImage::Format_RGB32);
    if (!img.save(dir + "/" + name, nullptr, opaque ? 92 : -1))
        qFatal("cannot write %s", qPrintable(name));
}

// Round caps extend a stroke by half its width past each endpoint, so a 10-wide line starting at y
// = 6 reaches up to y = 1.
QPen pen(const QColor& c, double w)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? argv[1] : "images";

    save(dir, "zelvoLogo.png", {40, 40}, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#FD8F00"));
        p.drawPolygon(QPolygonF(QVector<QPointF>{{6, 6}, {34, 6}, {34, 11}, {14, 29}, {34, 29}, {34, 34}, {6, 34},
                                                 {6, 29}, {26, 11}, {6, 11}}));
        p.setPen(QPen(kIcon, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(20, 20), 18.5, 18.5);
    });
    save(dir, "solution.png", {128, 128}, [](QPainter& p) {
        p.setPen(pen(kIcon, 10));
        p.drawEllipse(QPointF(64, 64), 44, 44);
        p.drawEllipse(QPointF(64, 64), 16, 16);
        // Each arm's cap reaches 5 past its inner end, here to y = 45, and so overlaps the inner
        // ring, whose stroke starts at 64 - 16 - 5 = 43.
        p.drawLine(QPointF(64, 6), QPointF(64, 40));
        p.drawLine(QPointF(64, 88), QPointF(64, 122));
        p.drawLine(QPointF(6, 64), QPointF(40, 64));
        p.drawLine(QPointF(88, 64), QPointF(122, 64));
    });
    save(dir, "filters.png", {128, 128}, [](QPainter& p) {
        p.setPen(pen(kIcon, 6));
        p.setBrush(kIcon);
        p.drawPolygon(QPolygonF(QVector<QPointF>{{10, 16}, {118, 16}, {76, 68}, {76, 114}, {52, 100}, {52, 68}}));
    });
    save(dir, "sensors.png", {128, 128}, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kIcon);
        p.drawEllipse(QPointF(64, 64), 11, 11);
        p.setPen(pen(kIcon, 9));
        p.setBrush(Qt::NoBrush);
        for (int i = 1; i <= 3; ++i) {
            // Radii come out as 28, 45 and 62; steps of 17 with a 9-wide pen leave gaps of 8
            // between the arcs.
            const double r = 11 + 17 * i;
            const QRectF box(64 - r, 64 - r, 2 * r, 2 * r);
            // drawArc counts sixteenths of a degree, anticlockwise from three o'clock: this covers
            // -45 to 45 degrees on the right, the next 135 to 225 on the left.
            p.drawArc(box, -45 * 16, 90 * 16);
            p.drawArc(box, 135 * 16, 90 * 16);
        }
    });
    save(dir, "settings.png", {128, 128}, [](QPainter& p) {
        QPainterPath gear;
        QPolygonF teeth;
        for (int i = 0; i < 16; ++i) {
            // Sixteen sectors of 22.5 degrees alternate between radius 58 for a tooth and 44 for a
            // gap, giving eight teeth; sector 0 spans -11.25 to 11.25 degrees.
            const double a0 = i * M_PI / 8 - M_PI / 16, a1 = a0 + M_PI / 8;
            const double r = (i % 2 == 0) ? 58 : 44;
            teeth << QPointF(64 + r * std::cos(a0), 64 + r * std::sin(a0))
                  << QPointF(64 + r * std::cos(a1), 64 + r * std::sin(a1));
        }
        gear.addPolygon(teeth);
        gear.closeSubpath();
        gear.addEllipse(QPointF(64, 64), 20, 20);
        // The odd-even rule leaves the circle inside the gear outline unfilled, making the hub
        // hole.
        gear.setFillRule(Qt::OddEvenFill);
        p.fillPath(gear, kIcon);
    });
    save(dir, "play.png", {128, 128}, [](QPainter& p) {
        p.setPen(pen(kIcon, 9));
        p.drawEllipse(QPointF(64, 64), 56, 56);
        p.setPen(Qt::NoPen);
        p.setBrush(kIcon);
        p.drawPolygon(QPolygonF(QVector<QPointF>{{50, 36}, {96, 64}, {50, 92}}));
    });
    save(dir, "check.png", {64, 64}, [](QPainter& p) {
        p.setPen(pen(QColor("#2a7a2a"), 11));
        p.drawPolyline(QPolygonF(QVector<QPointF>{{8, 34}, {25, 52}, {56, 10}}));
    });
    save(dir, "heading.png", {80, 100}, [](QPainter& p) {
        p.setPen(pen(QColor("#202020"), 5));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF(QVector<QPointF>{{40, 4}, {76, 96}, {40, 74}, {4, 96}}));
    });
    save(dir, "refStation.png", {70, 70}, [](QPainter& p) {
        const QColor c("#ffa72a");
        p.setPen(pen(c, 6));
        p.drawLine(QPointF(35, 22), QPointF(12, 66));
        p.drawLine(QPointF(35, 22), QPointF(58, 66));
        p.drawLine(QPointF(21, 48), QPointF(49, 48));
        p.drawArc(QRectF(19, 2, 32, 32), 30 * 16, 120 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(35, 18), 8, 8);
    });
    auto lock = [](const QColor& c, double shackleY) {
        // Both values are captured by copy because the returned function runs after this lambda's
        // own parameters have gone.
        return [c, shackleY](QPainter& p) {
            p.setPen(pen(c, 7));
            p.drawArc(QRectF(19, shackleY - 13, 26, 26), 0, 180 * 16);
            p.drawLine(QPointF(45, shackleY), QPointF(45, shackleY + 8));
            // With 26 the left leg is drawn down to the body's top at y = 30; with 16 it is left
            // out, so that side stays open.
            if (shackleY > 20)
                p.drawLine(QPointF(19, shackleY), QPointF(19, 30));
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawRoundedRect(QRectF(10, 30, 44, 28), 4, 4);
        };
    };
    save(dir, "lockClosed.png", {64, 64}, lock(QColor("#303030"), 26));
    save(dir, "lockOpen.png", {64, 64}, lock(QColor("#808080"), 16));
    save(dir, "header.png", {64, 30}, [](QPainter& p) {
        QLinearGradient g(0, 0, 0, 30);
        g.setColorAt(0, QColor("#2b3f57"));
        g.setColorAt(1, QColor("#1a2738"));
        p.fillRect(0, 0, 64, 30, g);
        p.fillRect(0, 29, 64, 1, QColor("#0e1620"));
    });
    save(dir, "bottonSeparatorWhite.png", {1, 54}, [](QPainter& p) { p.fillRect(0, 0, 1, 54, QColor(255, 255, 255, 70)); });
    save(dir, "bottonSeparatorBlack.png", {1, 54}, [](QPainter& p) { p.fillRect(0, 0, 1, 54, QColor(0, 0, 0, 90)); });
    save(
        dir, "background.jpg", {1280, 666},
        [](QPainter& p) {
            QLinearGradient g(0, 0, 500, 666);
            g.setColorAt(0, QColor("#33475f"));
            g.setColorAt(1, QColor("#172230"));
            p.fillRect(0, 0, 1280, 666, g);
            p.setPen(QPen(QColor(255, 255, 255, 9), 1));
            // Each stripe climbs 666 pixels right over the 666-pixel height, so starting at x =
            // -666 is needed to fill the top-left corner: the first one ends at (0, 0).
            for (int x = -666; x < 1280; x += 24)
                p.drawLine(x, 666, x + 666, 0);
        },
        true);
    return 0;
}
