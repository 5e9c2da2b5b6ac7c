/*
 * Checks that a RosImage paints its picture pixel for pixel from the top left, cut where it is
 * larger than the item and leaving the background where it is smaller. A green picture with a red
 * first and a blue last pixel is rendered over black, then exact colours are counted. A second
 * test sets the picture through the ImageSink interface.
 */
#include <QtTest>

#include "renderSupport.h"
#include "rosImage.h"

class TestRosImage : public QObject
{
    Q_OBJECT
private slots:
    void drawsAtOwnSizeFromTopLeft_data();
    void drawsAtOwnSizeFromTopLeft();
    void isAnImageSink();
};

void TestRosImage::drawsAtOwnSizeFromTopLeft_data()
{
    QTest::addColumn<QSize>("imageSize");
    QTest::newRow("larger: cut at right and bottom") << QSize(800, 600);
    QTest::newRow("smaller: black stays") << QSize(320, 240);
    // A default QSize is invalid, so the picture stays null and all 307200 pixels must be black.
    QTest::newRow("none") << QSize();
}

void TestRosImage::drawsAtOwnSizeFromTopLeft()
{
    QFETCH(QSize, imageSize);
    RosImage item;
    item.setSize(QSizeF(640, 480));
    QImage camera;
    if (imageSize.isValid()) {
        camera = QImage(imageSize, QImage::Format_RGB32);
        camera.fill(QColor(10, 200, 30));
        camera.setPixelColor(0, 0, QColor(255, 0, 0));
        camera.setPixelColor(imageSize.width() - 1, imageSize.height() - 1, QColor(0, 0, 255));
    }
    item.setImage(camera);
    const QImage shown = renderItem(item, Qt::black);
    if (camera.isNull()) {
        QCOMPARE(countPixels(shown, Qt::black, 0), 640 * 480);
        return;
    }
    QCOMPARE(shown.pixelColor(0, 0), QColor(255, 0, 0)); // not scaled: the corner pixel stays put
    const int w = std::min(640, imageSize.width()), h = std::min(480, imageSize.height());
    // Green lacks the red corner, and the blue one when it is visible: 320x240 gives 76800 - 1 - 1
    // = 76798, 800x600 gives 307200 - 1 - 0 = 307199.
    QCOMPARE(countPixels(shown, QColor(10, 200, 30), 0, QRect(0, 0, w, h)),
             w * h - 1 - (w == imageSize.width()));
    QCOMPARE(countPixels(shown, Qt::black, 0), 640 * 480 - w * h);
}

void TestRosImage::isAnImageSink()
{
    RosImage item;
    ImageSink *sink = qobject_cast<ImageSink *>(static_cast<QObject *>(&item));
    QVERIFY(sink);
    QImage camera(4, 4, QImage::Format_RGB32);
    camera.fill(Qt::white);
    sink->setImage(camera);
    QCOMPARE(item.image(), camera);
}

QTEST_MAIN(TestRosImage)
#include "tst_rosImage.moc"
