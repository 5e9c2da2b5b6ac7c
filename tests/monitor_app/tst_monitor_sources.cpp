// The window's shown source when the stream carries more than one: the pages
// stay with the source they showed first, whatever ids appear later.

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

#include "appsetup.h"
#include "monitorfixture.h"
#include "network.h"
#include "zelvo.h"

using solstream::SolutionEpoch;

// Runs the real QML window against a local stream server to check that a source arriving later
// with a lower id changes neither the window, the page nor the header. The window, network and
// engine are built once in initTestCase. The test then sends frames through the stream and waits
// for them to show in the network's list before it reads the QML side, since delivery is
// asynchronous.
class TestMonitorSources : public QObject {
    Q_OBJECT

    FakeStream stream;
    // Members are destroyed in reverse order, so the engine goes before the network and globals
    // that were published to it.
    std::unique_ptr<Globals> globals;
    std::unique_ptr<Network> network;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine as its root object, so it dangles once the engine is reset.
    QQuickWindow* window = nullptr;

    // Epoch `index` of source `systemId`; without receivers (nor the filters,
    // whose baselines name receivers) when asked.
    SolutionEpoch epochOf(quint8 systemId, int index, bool withReceivers)
    {
        SolutionEpoch e = testEpoch(index);
        e.systemId = systemId;
        // For the same index, source 5 lies 3 degrees north of source 2.
        e.latitude += systemId;  // tells the sources apart on the overview
        if (!withReceivers) {
            e.receivers.clear();
            e.baselines.clear();
            e.filters.clear();
        }
        return e;
    }

    Tuk* source(int systemId) const
    {
        // Gives nullptr until a frame with that id has been taken in, so callers wait on the
        // pointer before reading from it.
        for (Tuk* t : network->getTuks())
            if (t->systemId == systemId)
                return t;
        return nullptr;
    }

    QString text(const QString& objectName) const
    {
        QObject* o = findNamed(window, objectName);
        // The placeholder makes a failed comparison name the item that was not found.
        return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
    }

    QVariant evaluate(QObject* scope, const QString& expression)
    {
        // Evaluated in the scope's own QML context, so ids declared there, such as categoryAxis,
        // resolve.
        QQmlExpression e(qmlContext(scope), scope, expression);
        const QVariant v = e.evaluate();
        // A failed expression gives an invalid QVariant, whose toStringList() is empty like that
        // of a chart without modules; the warning tells the two apart.
        if (e.hasError())
            qWarning() << e.error();
        return v;
    }

    QQuickItem* page() const
    {
        auto* loader = findItem(window, "pageLoader");
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }

private slots:
    void initTestCase()
    {
        warnings::install();
        QVERIFY(stream.listen(QHostAddress::LocalHost, Network::kSolutionPort));
        globals = std::make_unique<Globals>();
        network = std::make_unique<Network>();
        // Types and published objects have to be in place before load(), which creates the QML
        // objects and evaluates their bindings.
        monitorapp::registerQmlTypes();
        engine = std::make_unique<QQmlApplicationEngine>();
        monitorapp::publish(*engine, *network, *globals);
        engine->load(QUrl(QString::fromLatin1(monitorapp::kMainPage)));
        // load() returns nothing; a QML file that fails to load shows only as an empty root list,
        // on which first() must not be called.
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(stream.clientCount() >= 1);
    }

    void cleanup()
    {
        const QStringList w = warnings::take();
        QVERIFY2(w.isEmpty(), qPrintable(w.join('\n')));
    }

    void cleanupTestCase()
    {
        // The QML objects go first, while what their bindings refer to still exists.
        engine.reset();
        network.reset();
        globals.reset();
    }

    // A second source with a lower id after the first once switched every
    // page to it mid-run, and its fill-level chart never got its modules.
    void secondSourceWithLowerIdDoesNotTakeOver()
    {
        QObject* shownAtStart = window->property("tuk").value<QObject*>();
        QVERIFY(shownAtStart);

        // Source 5 first, still without receivers.
        for (int i = 0; i < 2; ++i)
            stream.send(solstream::solutionFrame(epochOf(5, i, false)));
        // Index 1 is the second frame sent, so its time of week shows that both have been
        // processed.
        QTRY_VERIFY(source(5) && source(5)->getTow() == epochOf(5, 1, false).epoch.tow);
        // The object shown before any frame arrived now carries id 5, so shownAtStart stands for
        // source 5 in the later checks.
        QCOMPARE(static_cast<QObject*>(source(5)), shownAtStart);

        QObject* menu = findNamed(window, "mainMenu");
        QVERIFY(menu);
        menu->setProperty("pageLoaderSource", "Sensorbuffer_Fill_Level.qml");
        QTRY_VERIFY(page() && page()->objectName() == QStringLiteral("fillLevelPage"));
        QCOMPARE(evaluate(page(), "categoryAxis.categories").toStringList(), QStringList());

        // Source 2 appears and sorts in before it.
        for (int i = 0; i < 2; ++i)
            stream.send(solstream::solutionFrame(epochOf(2, i, true)));
        QTRY_VERIFY(source(2) && source(2)->getTow() == epochOf(2, 1, true).epoch.tow);
        // Confirms the setup: a page that simply took the first entry would now show source 2.
        QCOMPARE(network->getTuks().front()->systemId, qint8(2));

        // Source 5 gains its receivers: its chart shows them.
        const SolutionEpoch latest = epochOf(5, 2, true);
        stream.send(solstream::solutionFrame(latest));
        QTRY_VERIFY(source(5)->getTow() == latest.epoch.tow);
        // Retried because the chart may update later than the time of week.
        QTRY_COMPARE(evaluate(page(), "categoryAxis.categories").toStringList(),
                     (QStringList{"Module 1", "Module 2"}));

        QCOMPARE(window->property("tuk").value<QObject*>(), shownAtStart);
        QCOMPARE(page()->property("tuk").value<QObject*>(), shownAtStart);
        QCOMPARE(findNamed(window, "header")->property("tuk").value<QObject*>(), shownAtStart);

        menu->setProperty("pageLoaderSource", "Overview.qml");
        QTRY_VERIFY(page() && page()->objectName() == QStringLiteral("overviewPage"));
        // This latitude carries source 5's offset, so source 2's value cannot pass.
        QTRY_COMPARE(text("value_Latitude"), fixed(latest.latitude, 8, "°"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    monitorapp::configureApplication(app);
    TestMonitorSources test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_monitor_sources.moc"
