// Draws the wizard's artwork into wizard/qml/images. Not part of the build;
// run by hand after changing a picture:
//   g++ -std=c++17 -fPIC make_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/make_wizard_images
//   QT_QPA_PLATFORM=offscreen /tmp/make_wizard_images ../images
#include <QtGui>

#include <cmath>
#include <functional>

namespace {

const QColor kIcon("#E3E3E3");
const QColor kMarker("#FD8F00");
const QColor kTitle("#ef7a12");

// Gives draw a painter with one unit per pixel and the origin at the top left. The file format
// follows from the extension in name, and a failed write ends the program.
void save(const QString& dir, const QString& name, QSize size, const std::function<void(QPainter&)>& draw,
          bool opaque = false)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined memory, so it must be cleared before anything is drawn.
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    // The painter has to release the image before it is converted and replaced below.
    p.end();
    // Drops the alpha channel, which JPEG cannot store. An opaque picture must therefore paint its
    // whole area, as the two that use this do with fillRect.
    if (opaque)
        img = img.convertToFormat(QImage::Format_RGB32);
    // 90 is the quality for opaque pictures; -1 leaves the choice to the image format.
    if (!img.save(dir + "/" + name, nullptr, opaque ? 90 : -1))
        qFatal("cannot write %s", qPrintable(name));
}

// Round caps reach half the pen width past the end points, so shapes need that much margin to the
// image edge.
QPen pen(const QColor& c, double w)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// The maker's mark: an orange "Z" in a ring, drawn on a 100-unit square.
void drawMark(QPainter& p, const QColor& ring)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kMarker);
    // The outline spans 22 to 78 across and 24 to 78 down, which centres it on (50, 51), the
    // centre of the ring.
    p.drawPolygon(QPolygonF(QVector<QPointF>{{22, 24}, {78, 24}, {78, 34}, {40, 68}, {78, 68}, {78, 78}, {22, 78},
                                             {22, 68}, {60, 34}, {22, 34}}));
    p.setPen(QPen(ring, 5));
    // Without this the ring would be filled with the marker colour and cover the letter.
    p.setBrush(Qt::NoBrush);
    // Radius 45 plus half the pen gives 47.5, so the ring just stays inside the 100 units.
    p.drawEllipse(QPointF(50, 51), 45, 45);
}

// The size must be that of the image, as the points are fractions of it. For 60 by 90 and left,
// the tip lies at (12, 45) and the arms end at x = 48.
void chevron(QPainter& p, bool left, QSize s)
{
    const double w = s.width(), h = s.height();
    p.setPen(pen(kIcon, w * 0.22));
    const double inner = left ? w * 0.2 : w * 0.8, outer = left ? w * 0.8 : w * 0.2;
    p.drawPolyline(QPolygonF(QVector<QPointF>{{outer, h * 0.1}, {inner, h * 0.5}, {outer, h * 0.9}}));
}

}  // namespace

// The first argument names the target folder, which must already exist because saving does not
// create it. Files of the same name are overwritten.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? argv[1] : "images";

    // Banner tile: repeated along both banners.
    save(
        dir, "headerlowcompression_cutted.png", {64, 80},
        [](QPainter& p) {
            // The colour changes only from top to bottom, so tiles set side by side show no seam.
            QLinearGradient g(0, 0, 0, 80);
            g.setColorAt(0, QColor("#34506f"));
            g.setColorAt(1, QColor("#1e2e42"));
            p.fillRect(0, 0, 64, 80, g);
            // Alpha 14 of 255 is about 5 percent, a barely visible line.
            p.setPen(QPen(QColor(255, 255, 255, 14), 1));
            p.drawLine(QPointF(0, 79.5), QPointF(64, 15.5));
        },
        true);
    save(dir, "zelvoLogo.png", {160, 160}, [](QPainter& p) {
        // Maps the mark's 100 units onto 160 pixels.
        p.scale(1.6, 1.6);
        drawMark(p, kIcon);
    });
    // Co-branded edition: the mark beside a partner's square.
    save(dir, "cobrandedLogo.png", {300, 300}, [](QPainter& p) {
        p.save();
        // Moved before scaling, so the offset counts in pixels: the mark's square covers 10 to 160
        // across and 75 to 225 down.
        p.translate(10, 75);
        p.scale(1.5, 1.5);
        drawMark(p, kIcon);
        // Back to plain pixels; the partner's square below is not scaled.
        p.restore();
        p.setPen(QPen(kIcon, 6));
        p.setBrush(QColor("#2a8fbd"));
        p.drawRoundedRect(QRectF(180, 95, 110, 110), 14, 14);
        p.setPen(pen(Qt::white, 12));
        // Both strokes cross at (235, 150), the middle of the square.
        p.drawLine(QPointF(205, 150), QPointF(265, 150));
        p.drawLine(QPointF(235, 120), QPointF(235, 180));
    });
    save(dir, "icon-left-arrow.png", {60, 90}, [](QPainter& p) { chevron(p, true, {60, 90}); });
    save(dir, "icon-right-arrow.png", {60, 90}, [](QPainter& p) { chevron(p, false, {60, 90}); });
    save(dir, "settings.png", {100, 100}, [](QPainter& p) {
        QPainterPath gear;
        QPolygonF teeth;
        for (int i = 0; i < 16; ++i) {
            // Sixteen steps of 22.5 degrees, alternating between radius 46 and 35, make eight
            // teeth. Half a step is subtracted so that the first tooth is centred on the direction
            // to the right.
            const double a0 = i * M_PI / 8 - M_PI / 16, a1 = a0 + M_PI / 8;
            const double r = (i % 2 == 0) ? 46 : 35;
            // Two points at the same radius form the flat of a tooth or gap; the jump to the next
            // radius draws the flank.
            teeth << QPointF(50 + r * std::cos(a0), 50 + r * std::sin(a0))
                  << QPointF(50 + r * std::cos(a1), 50 + r * std::sin(a1));
        }
        gear.addPolygon(teeth);
        // Joins the last gap to the first tooth, which addPolygon leaves open.
        gear.closeSubpath();
        gear.addEllipse(QPointF(50, 50), 15, 15);
        // The circle lies inside the outline, so odd-even filling leaves it as a transparent hole.
        gear.setFillRule(Qt::OddEvenFill);
        p.fillPath(gear, kIcon);
    });
    // An open tray with an arrow leaving it.
    save(dir, "export.png", {100, 100}, [](QPainter& p) {
        p.setPen(pen(kIcon, 8));
        p.drawPolyline(QPolygonF(QVector<QPointF>{{12, 52}, {12, 88}, {88, 88}, {88, 52}}));
        p.drawLine(QPointF(50, 66), QPointF(50, 12));
        // The head shares its tip (50, 12) with the shaft.
        p.drawPolyline(QPolygonF(QVector<QPointF>{{30, 32}, {50, 12}, {70, 32}}));
    });
    save(dir, "filters.png", {100, 100}, [](QPainter& p) {
        // A pen in the fill colour rounds the corners and widens the funnel by 2.5 on each side.
        p.setPen(pen(kIcon, 5));
        p.setBrush(kIcon);
        p.drawPolygon(QPolygonF(QVector<QPointF>{{8, 12}, {92, 12}, {59, 53}, {59, 89}, {41, 78}, {41, 53}}));
    });
    // Round start and stop buttons of the run pages.
    save(dir, "start_button2.png", {160, 160}, [](QPainter& p) {
        // The bright centre sits up and left of the disc's centre (80, 80). Parts of the rim
        // beyond radius 84 keep the end colour.
        QRadialGradient g(QPointF(64, 60), 84);
        g.setColorAt(0, QColor("#6fd36f"));
        g.setColorAt(1, QColor("#2a8a2a"));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(80, 80), 78, 78);
        p.setBrush(Qt::white);
        // The triangle's centre of gravity lies near x = 81, so it looks centred on the disc.
        p.drawPolygon(QPolygonF(QVector<QPointF>{{62, 44}, {118, 80}, {62, 116}}));
    });
    // Disc and gradient have the same geometry as in the start button; change both together to
    // keep the pair alike.
    save(dir, "stop_button.png", {160, 160}, [](QPainter& p) {
        QRadialGradient g(QPointF(64, 60), 84);
        g.setColorAt(0, QColor("#f07a6a"));
        g.setColorAt(1, QColor("#a82a1e"));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(80, 80), 78, 78);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(50, 50, 60, 60), 6, 6);
    });
    // Backdrop of the consoles and grids.
    save(
        dir, "background_scaled.jpg", {700, 560},
        [](QPainter& p) {
            // The gradient runs on a slant and ends at x = 300; the area past its end keeps the
            // darker colour.
            QLinearGradient g(0, 0, 300, 560);
            g.setColorAt(0, QColor("#3a5373"));
            g.setColorAt(1, QColor("#16202d"));
            p.fillRect(0, 0, 700, 560, g);
            p.setPen(QPen(QColor(255, 255, 255, 10), 1));
            // 35 divides both sides, giving 20 by 16 whole squares. No line is drawn at the far
            // edges.
            for (int x = 0; x < 700; x += 35)
                p.drawLine(x, 0, x, 560);
            for (int y = 0; y < 560; y += 35)
                p.drawLine(0, y, 700, y);
        },
        true);
    return 0;
}
