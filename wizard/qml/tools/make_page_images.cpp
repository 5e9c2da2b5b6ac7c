// Draws the pictures of the receiver, geometry, correction and a-priori pages
// into wizard/qml/images. Not part of the build; run by hand after changing a
// picture:
//   g++ -std=c++17 -fPIC make_page_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/make_page_images
//   QT_QPA_PLATFORM=offscreen /tmp/make_page_images ../images
#include <QtGui>

#include <functional>

namespace {

const QColor kDark("#324966");
const QColor kBase("#456285");
const QColor kMarker("#FD8F00");

void save(const QString& dir, const QString& name, QSize size, const std::function<void(QPainter&)>& draw)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    if (!img.save(dir + "/" + name))
        qFatal("cannot write %s", qPrintable(name));
}

QPen pen(const QColor& c, double w)
{
    QPen p(c, w);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// A rod antenna over a small box: the receiver.
void receiver(QPainter& p)
{
    p.setPen(pen(kDark, 3));
    p.setBrush(kBase);
    p.drawRoundedRect(QRectF(20, 50, 140, 60), 8, 8);
    p.setBrush(kMarker);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(45, 80), 7, 7);
    p.setBrush(QColor("#E3E3E3"));
    for (int i = 0; i < 4; ++i)
        p.drawRect(QRectF(75 + i * 18, 72, 10, 16));
    p.setPen(pen(kDark, 5));
    p.drawLine(QPointF(140, 50), QPointF(140, 8));
    p.setBrush(kDark);
    p.drawEllipse(QPointF(140, 8), 5, 5);
}

// A survey antenna: a disc on a short mast.
void antenna(QPainter& p)
{
    p.setPen(pen(kDark, 3));
    p.setBrush(kBase);
    p.drawEllipse(QRectF(20, 30, 120, 50));
    p.setBrush(QColor("#E3E3E3"));
    p.drawEllipse(QRectF(50, 20, 60, 30));
    p.setPen(pen(kDark, 8));
    p.drawLine(QPointF(80, 80), QPointF(80, 150));
    p.setPen(pen(kMarker, 5));
    p.drawLine(QPointF(55, 150), QPointF(105, 150));
}

// A tripod with an antenna: the reference station.
void station(QPainter& p)
{
    p.setPen(pen(kDark, 6));
    p.drawLine(QPointF(100, 70), QPointF(50, 190));
    p.drawLine(QPointF(100, 70), QPointF(150, 190));
    p.drawLine(QPointF(100, 70), QPointF(100, 190));
    p.setPen(pen(kDark, 3));
    p.setBrush(kBase);
    p.drawEllipse(QRectF(40, 30, 120, 44));
    p.setBrush(kMarker);
    p.drawEllipse(QRectF(75, 18, 50, 24));
}

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? argv[1] : "images";

    save(dir, "gnss_receiver.png", {180, 120}, receiver);
    save(dir, "gnss_antenna.png", {160, 160}, antenna);
    save(dir, "ref_station.png", {200, 200}, station);
    save(dir, "refresh.png", {80, 80}, [](QPainter& p) {
        p.setPen(pen(kBase, 9));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(14, 14, 52, 52), 60 * 16, 290 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(kBase);
        p.drawPolygon(QPolygonF(QVector<QPointF>{{48, 4}, {70, 18}, {46, 30}}));
    });
    save(dir, "direction_arrow.png", {40, 60}, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(kDark);
        p.drawPolygon(QPolygonF(QVector<QPointF>{{20, 2}, {38, 26}, {27, 26}, {27, 58}, {13, 58}, {13, 26}, {2, 26}}));
    });
    save(dir, "icon-right-arrow-dark.png", {60, 90}, [](QPainter& p) {
        p.setPen(pen(kBase, 10));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF(QVector<QPointF>{{15, 10}, {48, 45}, {15, 80}}));
    });
    return 0;
}
