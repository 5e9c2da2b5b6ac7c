// The post-processing data set page: which streams may be chosen, the chosen
// files kept as file URLs (blanks as "%20") in the shared page state, delete,
// and a return to the page.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QtTest>

#include "pageharness.h"
#include "pageview.h"

namespace {

constexpr const char* kPage = "SelectionPage3_POST_LoadUBX.qml";

// Returns a shared list property as a plain variant list. An absent or non-list property gives an
// empty list, and value(i) past the end gives an invalid variant that reads as an empty string.
QVariantList listOf(QObject* globals, const char* name)
{
    QVariant v = globals->property(name);
    // An array held in a QML var property can arrive wrapped in a QJSValue, so it is unwrapped
    // before the conversion to a list.
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    return v.toList();
}

}  // namespace

// Each test builds its own PageHarness, brings page and shared state to a known start through
// loadWith, then acts by clicks or by calling the page's own functions. Results are checked twice
// where it matters: in what the page's items show and in the path lists of the shared globals,
// because the two may differ on purpose after a return to the page.
class TestPostDataSetPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    // QtTest runs this before each test function and before each data row, so no row sees files or
    // QML warnings left by the one before.
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    void streamsInUse_data();
    void streamsInUse();
    void chosenFileIsKeptAsUrl_data();
    void chosenFileIsKeptAsUrl();
    void returningShowsNoFileButKeepsTheChoice();
    void arrowsLeadThroughTheBranch();

private:
    // Reports failure by its return value, since QVERIFY in a helper would only leave the helper;
    // callers wrap the call in QVERIFY2.
    static bool loadWith(PageHarness& h, int antennas);
};

bool TestPostDataSetPage::loadWith(PageHarness& h, int antennas)
{
    if (!h.load(kPage))
        return false;
    QObject* g = pageview::globals(h);
    if (!g)
        return false;
    // The count is set after the page has loaded, so the buttons must follow a change of the
    // shared state and not just its value at load time.
    g->setProperty("kortu_att_dim", antennas);
    // As the start page leaves them.
    g->setProperty("paths_files", QVariantList{"", "", "", "", ""});
    // Files and folders are parallel lists with one slot for each of the five streams, indexed
    // like the buttons.
    g->setProperty("paths_folders", QVariantList{"", "", "", "", ""});
    return true;
}

void TestPostDataSetPage::streamsInUse_data()
{
    QTest::addColumn<int>("antennas");
    QTest::addColumn<QList<bool>>("usable");
    // Position is the stream index. Streams 0, 3 and 4 are usable in every row; stream 1 needs two
    // antennas and stream 2 needs three.
    QTest::newRow("one antenna") << 1 << QList<bool>{true, false, false, true, true};
    QTest::newRow("two antennas") << 2 << QList<bool>{true, true, false, true, true};
    QTest::newRow("three antennas") << 3 << QList<bool>{true, true, true, true, true};
}

void TestPostDataSetPage::streamsInUse()
{
    QFETCH(int, antennas);
    QFETCH(QList<bool>, usable);
    PageHarness h;
    QVERIFY2(loadWith(h, antennas), qPrintable(h.lastError()));
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(h.property(QStringLiteral("loadButton%1").arg(i), "enabled").toBool(), usable[i]);
        QCOMPARE(h.property(QStringLiteral("deleteButton%1").arg(i), "enabled").toBool(), usable[i]);
        QCOMPARE(h.text(QStringLiteral("sourceFileText%1").arg(i)), QStringLiteral("Please load file!"));
        QCOMPARE(h.property(QStringLiteral("streamPicture%1").arg(i), "color").value<QColor>(), QColor("red"));
    }
    // A press on an unusable entry opens no dialog.
    if (!usable[1]) {
        // The click itself must be delivered even though the button is disabled; only the dialog
        // has to stay hidden.
        QVERIFY(pageview::clickIn(h, "streamList", "loadButton1"));
        QVERIFY(!h.property("rawDataDialog", "visible").toBool());
    }
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestPostDataSetPage::chosenFileIsKeptAsUrl_data()
{
    QTest::addColumn<bool>("encodedText");
    // The dialog hands over a URL; some platforms hand over its encoded text.
    QTest::newRow("url") << false;
    QTest::newRow("encoded text (%20)") << true;
}

void TestPostDataSetPage::chosenFileIsKeptAsUrl()
{
    QFETCH(bool, encodedText);
    PageHarness h;
    QVERIFY2(loadWith(h, 1), qPrintable(h.lastError()));
    const QString folder = QDir::homePath() + "/my data";
    const QString file = folder + "/LOGvrs.osr";
    QVERIFY(QDir().mkpath(folder));
    QFile f(file);
    // The file must really exist, because the test ends its round trip with an existence check on
    // the converted path.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QUrl fileUrl = QUrl::fromLocalFile(file);
    const QUrl folderUrl = QUrl::fromLocalFile(folder);
    // toEncoded turns the blank into "%20", so "my data" becomes "my%20data"; the encoded form is
    // pure ASCII, which makes fromLatin1 lossless.
    const QVariant fileArg = encodedText ? QVariant(QString::fromLatin1(fileUrl.toEncoded())) : QVariant(fileUrl);
    const QVariant folderArg =
        encodedText ? QVariant(QString::fromLatin1(folderUrl.toEncoded())) : QVariant(folderUrl);
    if (encodedText)
        QVERIFY(fileArg.toString().contains("my%20data"));

    // fileChosen takes no stream index, so this press is what ties the coming file to entry 4.
    QVERIFY(pageview::clickIn(h, "streamList", "loadButton4"));
    QObject* dialog = h.find("rawDataDialog");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    // What the dialog hands over when the user accepts the file.
    QVERIFY(QMetaObject::invokeMethod(h.page(), "fileChosen", Q_ARG(QVariant, fileArg), Q_ARG(QVariant, folderArg)));
    QMetaObject::invokeMethod(dialog, "close");

    QObject* g = pageview::globals(h);
    const QString stored = listOf(g, "paths_files").value(4).toString();
    const QString storedFolder = listOf(g, "paths_folders").value(4).toString();
    QVERIFY2(stored.startsWith("file:///"), qPrintable(stored));
    // Compared as URLs, not as text, so that a blank and "%20" count as the same path in both data
    // rows.
    QCOMPARE(QUrl(stored), fileUrl);
    QCOMPARE(QUrl(storedFolder), folderUrl);
    QCOMPARE(listOf(g, "paths_files").value(0).toString(), QString());
    QCOMPARE(h.text("sourceFileText4"), stored);
    QCOMPARE(h.property("streamPicture4", "color").value<QColor>(), QColor("green"));
    QCOMPARE(h.property("streamPicture4", "opacity").toReal(), 1.0);
    QCOMPARE(h.text("sourceFileText0"), QStringLiteral("Please load file!"));

    // The stored URL leads back to the file, blank included.
    QString local;
    // Runs the stored text through the conversion offered by the io object: "my%20data" has to
    // come out as the folder "my data" again.
    QVERIFY(QMetaObject::invokeMethod(h.io(), "convertUrlToNativeFilePath", Q_RETURN_ARG(QString, local),
                                      Q_ARG(QUrl, QUrl(stored))));
    QCOMPARE(local, QDir::toNativeSeparators(file));
    QVERIFY(QFile::exists(local));

    // Delete must empty both lists at index 4 and put text, colour and opacity back to the
    // unchosen look.
    QVERIFY(pageview::clickIn(h, "streamList", "deleteButton4"));
    QCOMPARE(listOf(g, "paths_files").value(4).toString(), QString());
    QCOMPARE(listOf(g, "paths_folders").value(4).toString(), QString());
    QCOMPARE(h.text("sourceFileText4"), QStringLiteral("Please load file!"));
    QCOMPARE(h.property("streamPicture4", "color").value<QColor>(), QColor("red"));
    QCOMPARE(h.property("streamPicture4", "opacity").toReal(), 0.4);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestPostDataSetPage::returningShowsNoFileButKeepsTheChoice()
{
    PageHarness h;
    QVERIFY2(loadWith(h, 2), qPrintable(h.lastError()));
    // This file is never created; the test only follows its URL through page and shared state.
    const QUrl file = QUrl::fromLocalFile(QDir::homePath() + "/a b/LOGrover1.ubx");
    QVERIFY(pageview::clickIn(h, "streamList", "loadButton1"));
    // RemoveFilename keeps the trailing slash, so the folder handed over ends in "/a b/".
    QVERIFY(QMetaObject::invokeMethod(h.page(), "fileChosen", Q_ARG(QVariant, file),
                                      Q_ARG(QVariant, file.adjusted(QUrl::RemoveFilename))));
    QMetaObject::invokeMethod(h.find("rawDataDialog"), "close");
    QCOMPARE(h.text("sourceFileText1"), file.toString());

    // A cancelled dialog changes nothing.
    QVERIFY(pageview::clickIn(h, "streamList", "loadButton0"));
    QMetaObject::invokeMethod(h.find("rawDataDialog"), "reject");
    QCOMPARE(h.text("sourceFileText0"), QStringLiteral("Please load file!"));

    // Away and back: the page shows no file, the shared state keeps it.
    // (The way back leads over a page that leaves the data set alone.)
    QVERIFY(QMetaObject::invokeMethod(h.page(), "goTo", Q_ARG(QVariant, QStringLiteral("SelectionPage2_Updates.qml"))));
    QVERIFY(h.waitForPage("SelectionPage2_Updates.qml"));
    // page() is asked again here, because the page now showing is the one that has to navigate
    // back.
    QVERIFY(QMetaObject::invokeMethod(h.page(), "goTo", Q_ARG(QVariant, QString(kPage))));
    QVERIFY(h.waitForPage(kPage));
    // Waits until the list entry exists before its text is read.
    QTRY_VERIFY(h.item("sourceFileText1"));
    QCOMPARE(h.text("sourceFileText1"), QStringLiteral("Please load file!"));
    QObject* g = pageview::globals(h);
    QCOMPARE(listOf(g, "paths_files").value(1).toString(), file.toString());
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestPostDataSetPage::arrowsLeadThroughTheBranch()
{
    PageHarness h;
    QVERIFY2(loadWith(h, 1), qPrintable(h.lastError()));
    QCOMPARE(h.text("pageTitle"), QStringLiteral("Load Sensor Raw Datasets"));
    QVERIFY(h.isVisible("forwardArrow"));
    QVERIFY(h.isVisible("backArrow"));
    // Forward without checks, even with nothing chosen.
    QSignalSpy moves(h.page(), SIGNAL(handlerLoader(QString, int)));
    QVERIFY(h.click("forwardArrow"));
    // One click must request exactly one page change; the first signal argument names the target
    // page.
    QCOMPARE(moves.count(), 1);
    QCOMPARE(moves.at(0).at(0).toString(), QStringLiteral("SelectionPage4_POST_Rover_Dim.qml"));
    PageHarness::takeQmlWarnings();  // the next page is not this test's business

    // The forward click has left the page, so it is loaded afresh, and a new spy is attached to
    // the new page object.
    QVERIFY2(loadWith(h, 1), qPrintable(h.lastError()));
    QSignalSpy backMoves(h.page(), SIGNAL(handlerLoader(QString, int)));
    QVERIFY(h.click("backArrow"));
    QCOMPARE(backMoves.count(), 1);
    QCOMPARE(backMoves.at(0).at(0).toString(), QStringLiteral("SelectionPage2_POST_Att_Dim.qml"));
    PageHarness::takeQmlWarnings();
}

QTEST_MAIN(TestPostDataSetPage)
#include "tst_pages_post.moc"
