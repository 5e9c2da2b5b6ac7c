/*
 * Tests how a map asks a static map service for its imagery and what it does with the answers. A
 * change of the view starts a short timer, which merges further changes and then sends one
 * request; a usable reply for the view still shown goes into the satellite layer, turns the grid
 * bright and raises the known zoom limit. Most tests wait until the fixture's first download has
 * settled and clear the server's record, so that later counts belong to their own changes. The
 * QTRY macros run the event loop, without which neither timer nor reply would arrive.
 */
#include <QNetworkAccessManager>
#include <QUrlQuery>
#include <QtTest>

#include "globals.h"
#include "mapFixture.h"

using Reply = FakeStaticMapServer::Reply;

namespace
{

const QPointF kMunich(48.137154, 11.575382);

// Samples three places instead of every pixel. They also lie inside a view of 500 x 500, to which
// one of the tests shrinks the map.
bool isWhite(const QImage &layer)
{
    for (const QPoint &p : {QPoint(10, 10), QPoint(270, 270), QPoint(480, 400)})
        if (layer.pixel(p) != qRgb(255, 255, 255))
            return false;
    return true;
}

// Counts every request handed to it, whatever its address.
class CountingNetworkAccessManager : public QNetworkAccessManager
{
public:
    int requests = 0;

protected:
    // get() and the other calls of the manager end up in this virtual method, so overriding it
    // catches requests that would never reach the fake server.
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++requests;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

class TestMapImagery : public QObject
{
    Q_OBJECT
private slots:
    void requestCarriesTheView();
    void typeCannotAddQueryKeys();
    void goodImageLiesUnderTheTracks_data();
    void goodImageLiesUnderTheTracks();
    void failedDownloadChangesNothing_data();
    void failedDownloadChangesNothing();
    void imageOfTheLastViewIsNotReused();
    void refreshesWithin50msGiveOneRequest();
    void refreshWhileInFlightAbortsAndRetries();
    void blankImageLimitsZoom();
    void replyForAnotherViewIsDropped();
    void progress();
    void noKeyAsksNothing();
};

void TestMapImagery::requestCarriesTheView()
{
    MapFixture f;
    // Setting up the fixture already causes a request. Unless it is waited for and cleared, it
    // would be counted with the one under test.
    QTRY_VERIFY(f.server.requestCount() >= 1 && f.settled()); // the first view, zoom 1 at (0, 0)
    f.server.clearRequests();
    f.map->setCentre(kMunich);
    f.map->setZoom(12);
    QTRY_COMPARE(f.server.requestCount(), 1);
    const QUrl url = f.server.requests().first();
    QCOMPARE(url.path(), QStringLiteral("/maps/api/staticmap"));
    const QUrlQuery query(url);
    // The centre is sent as latitude, then longitude, with twelve decimals.
    QCOMPARE(query.queryItemValue("center"), QStringLiteral("48.137154000000,11.575382000000"));
    QCOMPARE(query.queryItemValue("size"), QStringLiteral("540x540"));
    QCOMPARE(query.queryItemValue("zoom"), QStringLiteral("12"));
    QCOMPARE(query.queryItemValue("scale"), QStringLiteral("1"));
    QCOMPARE(query.queryItemValue("maptype"), QStringLiteral("satellite"));
    QCOMPARE(query.queryItemValue("key"), QStringLiteral("test-key"));
}

void TestMapImagery::typeCannotAddQueryKeys()
{
    MapFixture f;
    QTRY_VERIFY(f.server.requestCount() >= 1 && f.settled());
    f.server.clearRequests();
    // Put into the address unescaped, the & would begin a second key parameter and the # would
    // turn the rest into a fragment. Both must arrive as part of the type's value.
    f.map->setType(QStringLiteral("hybrid&key=other#x"));
    QTRY_COMPARE(f.server.requestCount(), 1);
    const QUrlQuery query(f.server.requests().first());
    QCOMPARE(query.allQueryItemValues("key"), QStringList{"test-key"});
    QCOMPARE(query.queryItemValue("maptype", QUrl::FullyDecoded), QStringLiteral("hybrid&key=other#x"));
}

void TestMapImagery::goodImageLiesUnderTheTracks_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::newRow("PNG") << Reply::Good;
    QTest::newRow("JPEG") << Reply::GoodJpeg;
}

void TestMapImagery::goodImageLiesUnderTheTracks()
{
    QFETCH(Reply, reply);
    MapFixture f(reply);
    f.map->setCentre(kMunich);
    f.map->setZoom(15);
    // The bright grid colour comes with a usable image, so waiting for it means waiting for the
    // download.
    QTRY_COMPARE(f.map->gridColor(), Globals::Colors::mapBrightGridColor);
    QCOMPARE(Map::greatestSupportedZoomLevel(), 22);
    // The served picture is a gradient: its centre shows at the view's centre.
    const QColor expected = FakeStaticMapServer::goodImage(540, 540).pixelColor(270, 270);
    // The tolerance leaves room for the losses of JPEG compression.
    const QColor shown = f.map->satelliteLayer().pixelColor(270, 270);
    QVERIFY2(std::abs(shown.red() - expected.red()) < 12 && std::abs(shown.green() - expected.green()) < 12 &&
                 std::abs(shown.blue() - expected.blue()) < 12,
             qPrintable(shown.name()));
}

void TestMapImagery::failedDownloadChangesNothing_data()
{
    QTest::addColumn<Reply>("reply");
    QTest::newRow("garbage") << Reply::Garbage;
    QTest::newRow("404") << Reply::NotFound;
    QTest::newRow("half a reply") << Reply::Half;
    QTest::newRow("not PNG or JPEG") << Reply::Bmp;
    QTest::newRow("oversized body") << Reply::Huge;
    QTest::newRow("header claims 60000 px") << Reply::HugeHeader;
}

void TestMapImagery::failedDownloadChangesNothing()
{
    QFETCH(Reply, reply);
    MapFixture f(reply);
    QTRY_VERIFY(f.server.requestCount() >= 1 && f.settled());
    f.server.clearRequests();
    f.map->setCentre(kMunich);
    f.map->setZoom(15);
    // Exactly one request is expected: a failed download is not tried again by itself.
    QTRY_VERIFY(f.server.requestCount() == 1 && f.settled());
    QVERIFY(isWhite(f.map->satelliteLayer()));
    QCOMPARE(f.map->gridColor(), Globals::Colors::mapDarkGridColor);
    // 255 stands for no known limit. A failure says nothing about the zoom levels the service
    // supports and must not change it.
    QCOMPARE(Map::greatestSupportedZoomLevel(), 255);
}

void TestMapImagery::imageOfTheLastViewIsNotReused()
{
    MapFixture f(Reply::Good);
    f.map->setCentre(kMunich);
    f.map->setZoom(15);
    QTRY_VERIFY(!isWhite(f.map->satelliteLayer()));
    QTRY_VERIFY(f.settled());
    // From here on the service fails, so anything but white in the layer could only come from the
    // image of the former view.
    f.server.setReply(Reply::NotFound);
    f.map->shift(QPointF(30, 0));
    f.map->setSize(QSizeF(500, 500)); // a resize crops the image it holds again
    // The record was not cleared, so the first image accounts for at least one request and the new
    // view for another.
    QTRY_VERIFY(f.server.requestCount() >= 2 && f.settled());
    QVERIFY(isWhite(f.map->satelliteLayer()));
    QCOMPARE(f.map->gridColor(), Globals::Colors::mapDarkGridColor);
}

void TestMapImagery::refreshesWithin50msGiveOneRequest()
{
    MapFixture f;
    QTRY_VERIFY(f.server.requestCount() >= 1 && f.settled());
    f.server.clearRequests();
    // The event loop does not run between these calls, so all of them fall within one timer
    // interval. The request must carry the final state, zoom 6 rather than 5.
    f.map->setZoom(5);
    f.map->setZoom(6);
    f.map->setCentre(kMunich);
    QTRY_VERIFY(f.server.requestCount() >= 1 && f.settled());
    QCOMPARE(f.server.requestCount(), 1);
    QCOMPARE(QUrlQuery(f.server.requests().first()).queryItemValue("zoom"), QStringLiteral("6"));
}

void TestMapImagery::refreshWhileInFlightAbortsAndRetries()
{
    MapFixture f(Reply::Slow);
    // A minute is far longer than the five seconds QTRY waits by default, so the test can pass
    // only if the slow reply is aborted.
    f.server.setSlowDelayMs(60000);
    QTRY_VERIFY(f.server.requestCount() == 1 && f.map->downloadInFlight());
    QSignalSpy aborts(f.map.get(), &Map::abortDownload);
    f.server.setReply(Reply::Good);
    f.map->setCentre(kMunich); // the timer fires while the slow reply is still out
    QTRY_COMPARE(aborts.count(), 1);
    // The second request is the retry after the abort. It must ask for the new centre, and the
    // timer interval must be back at 50 ms afterwards.
    QTRY_VERIFY(f.server.requestCount() == 2 && f.settled());
    QCOMPARE(aborts.count(), 1);
    QCOMPARE(f.map->downloadIntervalMs(), 50);
    QCOMPARE(QUrlQuery(f.server.requests().last()).queryItemValue("center"),
             QStringLiteral("48.137154000000,11.575382000000"));
    QVERIFY(!isWhite(f.map->satelliteLayer()));
}

void TestMapImagery::blankImageLimitsZoom()
{
    MapFixture f(Reply::Blank);
    QTRY_VERIFY(f.server.requestCount() >= 1 && f.settled());
    // A blank image at some level sets the limit one below it, here 1 - 1 = 0. The limit is static
    // and shared by all maps; the fixture's call of setBaseUrl() clears what an earlier test has
    // left.
    QCOMPARE(Map::greatestSupportedZoomLevel(), 0); // zoom 1 was blank too
    f.map->setBaseUrl(f.server.baseUrl());          // a new service: no limit known
    QCOMPARE(Map::greatestSupportedZoomLevel(), 255);
    f.server.clearRequests();
    f.map->setCentre(kMunich);
    f.map->setZoom(19);
    QTRY_VERIFY(f.server.requestCount() == 1 && f.settled());
    // Blank at zoom 19 gives a limit of 18.
    QCOMPARE(Map::greatestSupportedZoomLevel(), 18);
    QVERIFY(isWhite(f.map->satelliteLayer()));

    // Zoom 19 and deeper no longer ask.
    f.map->setZoom(20);
    QVERIFY(!f.map->downloadPending());
    f.map->setZoom(19);
    QVERIFY(!f.map->downloadPending());
    f.server.setReply(Reply::Good);
    f.map->setZoom(18);
    // One request for zoom 19 and one for zoom 18; the visits to 20 and back to 19 added none. The
    // good image then lifts the limit to 22.
    QTRY_VERIFY(f.server.requestCount() == 2 && f.settled());
    QCOMPARE(Map::greatestSupportedZoomLevel(), 22);
    QVERIFY(!isWhite(f.map->satelliteLayer()));
}

void TestMapImagery::replyForAnotherViewIsDropped()
{
    MapFixture f(Reply::Blank);
    f.map->setCentre(kMunich);
    f.map->setZoom(19);
    // First brings the limit down to 18, which the rest of the test depends on.
    QTRY_VERIFY(f.settled() && Map::greatestSupportedZoomLevel() == 18);

    f.server.setReply(Reply::Slow);
    f.server.setSlowDelayMs(200);
    f.map->setZoom(10);
    // The reply has to be on its way before the view changes, otherwise there would be nothing to
    // drop.
    QTRY_VERIFY(f.map->downloadInFlight());
    f.map->setZoom(20); // beyond the limit: no new request, the slow reply is for zoom 10
    QVERIFY(!f.map->downloadPending());
    QTRY_VERIFY(f.settled());
    // Had the late reply been used, the layer, the grid colour or the limit of 18 would have
    // changed.
    QVERIFY(isWhite(f.map->satelliteLayer()));
    QCOMPARE(f.map->gridColor(), Globals::Colors::mapDarkGridColor);
    QCOMPARE(Map::greatestSupportedZoomLevel(), 18);
}

void TestMapImagery::progress()
{
    MapFixture f;
    QSignalSpy spy(f.map.get(), &Map::progressChanged);
    f.map->updateDownloadProgress(500, 1000);
    QCOMPARE(f.map->downloadProgress(), 0.5);
    QCOMPARE(spy.count(), 1);
    // A total of 0 must not lead to a division. The last known progress stays, and no signal is
    // emitted.
    f.map->updateDownloadProgress(10, 0); // size unknown
    QCOMPARE(f.map->downloadProgress(), 0.5);
    QCOMPARE(spy.count(), 1);
}

// Without a key the service is never asked, whatever the user does with the
// view: no request leaves the map (no name lookup either), the map shows the
// grid on white. Once a key is there, the view is asked for.
void TestMapImagery::noKeyAsksNothing()
{
    FakeStaticMapServer server;
    QVERIFY(server.listen());
    // Declared before the map, so it is destroyed after it. The fixture is not used because it
    // sets a key right away.
    CountingNetworkAccessManager network;
    Map map;
    map.setNetworkAccessManager(&network);
    map.setBaseUrl(server.baseUrl());
    map.setApiKey(QString());
    map.setSize(QSizeF(540, 540));

    map.setCentre(kMunich);
    map.setZoom(12);
    map.zoom(14, QPointF(100, 400));
    map.shift(QPointF(30, -20));
    map.setType(QStringLiteral("hybrid"));
    map.setIsSatelliteImageVisible(false);
    map.setIsSatelliteImageVisible(true);
    // Gives a request that was wrongly scheduled the chance to go out before the counts are read.
    QTRY_VERIFY(!map.downloadPending() && !map.downloadInFlight());
    // The manager's count also covers requests to other addresses, which the server's own count
    // could not show.
    QCOMPARE(network.requests, 0);
    QCOMPARE(server.requestCount(), 0);
    QVERIFY(isWhite(map.satelliteLayer()));
    QCOMPARE(map.gridColor(), Globals::Colors::mapDarkGridColor);
    QVERIFY(!map.gridLayer().isNull());

    // Setting the key is enough to start the download. The request must show zoom 14, the state
    // reached while no key was there.
    map.setApiKey(QStringLiteral("test-key"));
    QTRY_COMPARE(server.requestCount(), 1);
    QCOMPARE(network.requests, 1);
    QCOMPARE(QUrlQuery(server.requests().first()).queryItemValue("zoom"), QStringLiteral("14"));
    QTRY_VERIFY(!map.downloadPending() && !map.downloadInFlight());

    // Taking the key away again asks nothing more.
    map.setApiKey(QString());
    map.zoom(15, QPointF(270, 270));
    QTRY_VERIFY(!map.downloadPending() && !map.downloadInFlight());
    // Still the one request made with the key; neither its removal nor the new zoom has added
    // another.
    QCOMPARE(network.requests, 1);
}

QTEST_MAIN(TestMapImagery)
#include "tst_mapImagery.moc"
