// The positioning-run jobs called directly on the test thread against the
// fake module, and one run on a real job thread.

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

#include "korturequest.h"
#include "kortusystem.h"
#include "run_fixture.h"
#include "worker.h"

using runfix::readFile;

namespace {

constexpr int kWaitMs = 15000;
const char *const kAddress = "127.0.0.43";
const char *const kNowhere = "127.0.0.44";  // nothing listens here

QStringList texts(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.first().toString();
    return out;
}

}  // namespace

class tst_RunJobs : public QObject
{
    Q_OBJECT

    std::unique_ptr<runfix::Module> m;
    std::unique_ptr<QTemporaryDir> folder;  // a fresh run folder for every case

    void attachInputs(Worker &w, int index, bool raw, bool solution)
    {
        w.setProperty("ip_kortu", QString(kAddress));
        w.setProperty("config_path_string", folder->path() + "/ZELVO.conf");
        w.setProperty("indexStartExecutable", index);
        w.setProperty("external_config", false);
        w.setProperty("save_raw", raw);
        w.setProperty("save_sol", solution);
    }

    void downloadInputs(Worker &w, const QString &name, bool raw, bool solution)
    {
        w.setProperty("ip_kortu", QString(kAddress));
        w.setProperty("outputdata_path_string", folder->path());
        w.setProperty("datasetName", name);
        w.setProperty("save_raw", raw);
        w.setProperty("save_sol", solution);
    }

    QString makeDataset()
    {
        std::string name;
        KortuSystem system(kAddress);
        system.tukConfiguration.setRecorderMode(TukConfiguration::ALL, name);
        m->module->clearRequests();
        return QString::fromStdString(name);
    }

private slots:
    void initTestCase() { Worker::registerMetaTypes(); }

    void init()
    {
        m = std::make_unique<runfix::Module>(kAddress);
        QVERIFY(m->start(true, false));
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
    }

    void cleanup()
    {
        m.reset();
        folder.reset();
    }

    void attachModes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("solution");
        QTest::addColumn<QString>("navigation");
        QTest::addColumn<QString>("recorder");
        QTest::newRow("7, solution only") << 7 << false << true << "UNMANAGED" << "SOLUTION";
        QTest::newRow("4, raw only") << 4 << true << false << "TUK_1D_RTCM" << "RAW";
        QTest::newRow("6, both") << 6 << true << true << "TUK_3D_RTCM" << "ALL";
        QTest::newRow("5, none") << 5 << false << false << "TUK_2D_RTCM" << "OFF";
    }
    void attachModes()
    {
        QFETCH(int, index);
        QFETCH(bool, raw);
        QFETCH(bool, solution);
        QFETCH(QString, navigation);
        QFETCH(QString, recorder);
        Worker w;
        attachInputs(w, index, raw, solution);
        QSignalSpy success(&w, &Worker::emitSuccessStartTUK);
        QSignalSpy finished(&w, &Worker::finished);
        w.thread_TUK_attaching();
        QCOMPARE(success.count(), 1);
        QCOMPARE(success.first().first().toBool(), true);
        QCOMPARE(finished.count(), 1);
        const QStringList ops = m->operations();
        QVERIFY(ops.contains("Record.setMode -mode " + recorder));
        QVERIFY(ops.contains("Navigation.setMode -mode " + navigation));
    }

    // The first start fails and is rolled back, the second succeeds: the
    // job reports success and the second dataset. Output of the attach is
    // relayed chunk by chunk, and failed attaches are repeated until one
    // succeeds.
    void startRetryAndAttachLoop()
    {
        m->module->scriptOnce("Navigation.setMode", fake::Reply::fail("busy"));
        m->module->scriptOnce("Navigation.attach", fake::Reply::fail("not running"));
        m->module->scriptOnce("Navigation.attach", fake::Reply::fail("not running"));
        m->device.modify([](fake::DeviceState &s) { s.attachOutput = {"TUK started\n", "epoch 1\n"}; });
        Worker w;
        attachInputs(w, 5, true, true);
        QStringList order;
        connect(&w, &Worker::emitDatasetName, [&](QString n) { order << "name " + n; });
        connect(&w, &Worker::emitSuccessStartTUK, [&](bool ok) { order << QString("success %1").arg(ok); });
        connect(&w, &Worker::gotTUKOutput, [&](QString t) { order << "out " + t; });
        connect(&w, &Worker::finished, [&] { order << "finished"; });
        w.thread_TUK_attaching();
        // The output comes in the chunks the command client hands over.
        QVERIFY(order.size() >= 4);
        QCOMPARE(order.mid(0, 2), QStringList({"name dataset_2", "success 1"}));
        QCOMPARE(order.last(), QString("finished"));
        // The console says once that it cannot follow the run yet.
        QCOMPARE(order.mid(2, order.size() - 3).join("").remove("out "),
                 QString("Cannot attach to the output of the sensor fusion on the module; trying again.\n"
                         "TUK started\nepoch 1\n"));
        QCOMPARE(m->operations().count("Navigation.attach"), 3);
    }

    // Nobody left to show the console: a failed attach is not repeated.
    void attachLoopEndsWithRequester()
    {
        m->module->script("Navigation.attach", fake::Reply::fail("not running"));
        Worker w;
        attachInputs(w, 4, false, false);
        auto gone = std::make_shared<std::atomic<bool>>(true);
        w.setProperty(Worker::kGoneProperty, QVariant::fromValue<Worker::GoneFlag>(gone));
        QSignalSpy finished(&w, &Worker::finished);
        w.thread_TUK_attaching();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m->operations().count("Navigation.attach"), 1);
    }

    void download_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("solution");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("both") << true << true
                              << QStringList{"<name>.zip", "LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx",
                                             "LOGvrs.osr", "LOGcan.ubx", "TUK_solution.bin"};
        QTest::newRow("raw") << true << false
                             << QStringList{"<name>.zip", "LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx",
                                            "LOGvrs.osr", "LOGcan.ubx"};
        QTest::newRow("solution") << false << true << QStringList{"TUK_solution.bin"};
        QTest::newRow("neither") << false << false << QStringList{};
    }
    void download()
    {
        QFETCH(bool, raw);
        QFETCH(bool, solution);
        QFETCH(QStringList, files);
        const QString name = makeDataset();
        Worker w;
        downloadInputs(w, name, raw, solution);
        QSignalSpy fractions(&w, &Worker::emitSendPercentageRawExchange);
        QSignalSpy result(&w, &Worker::emitFinished);
        QSignalSpy finished(&w, &Worker::finished);
        w.thread_DataExchange();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(fractions.count(), files.size());
        double sum = 0.0;
        for (int i = 0; i < files.size(); ++i) {
            sum += 1.0 / double(files.size());
            QCOMPARE(fractions.at(i).first().toDouble(), sum);  // exact: the same running sum
            QString file = files.at(i);
            const QString stream = file == "<name>.zip" ? "archive" : file;
            file.replace("<name>", name);
            QCOMPARE(readFile(folder->path() + "/" + file), (stream + " of " + name).toUtf8());
        }
        if (files.isEmpty()) {
            QCOMPARE(result.count(), 0);
        } else {
            QCOMPARE(result.count(), 1);
            QCOMPARE(result.first().first().toBool(), true);
        }
    }

    // Two streams fail: a progress value comes after every file, but the bar
    // shows what came (a failed file adds nothing), and the result is false.
    // A failed file leaves nothing under its recording's name: an empty one
    // is removed, one that holds bytes is kept as ".part".
    void downloadOneFails()
    {
        const QString name = makeDataset();
        m->module->setHandler([this](const fake::Request &r) {
            if (r.operation() == "Record.extractStream" && r.option("-stream") == "LOGcan.ubx")
                return fake::Reply::fail("stream damaged");
            if (r.operation() == "Record.extractStream" && r.option("-stream") == "LOGvrs.osr")
                return fake::Reply()
                    .add(fake::Event::file("outStream", "first part of the corrections", 7))
                    .add(fake::Event::failure("stream broke off"));
            return m->device.handle(r);
        });
        Worker w;
        downloadInputs(w, name, true, true);
        QSignalSpy fractions(&w, &Worker::emitSendPercentageRawExchange);
        QSignalSpy result(&w, &Worker::emitFinished);
        w.thread_DataExchange();
        QCOMPARE(fractions.count(), 7);
        // Files in order: archive, rover 0-2, corrections (fails), CAN (fails), solution.
        const int came[] = {1, 2, 3, 4, 4, 4, 5};
        double sum = 0.0;
        for (int i = 0; i < 7; ++i) {
            if (i == 0 || came[i] > came[i - 1])
                sum += 1.0 / 7.0;
            QCOMPARE(fractions.at(i).first().toDouble(), sum);
        }
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.first().first().toBool(), false);
        QCOMPARE(readFile(folder->path() + "/TUK_solution.bin"), ("TUK_solution.bin of " + name).toUtf8());
        QCOMPARE(readFile(folder->path() + "/LOGrover2.ubx"), ("LOGrover2.ubx of " + name).toUtf8());
        QVERIFY(!QFile::exists(folder->path() + "/LOGcan.ubx"));
        QVERIFY(!QFile::exists(folder->path() + "/LOGcan.ubx.part"));
        QVERIFY(!QFile::exists(folder->path() + "/LOGvrs.osr"));
        QCOMPARE(readFile(folder->path() + "/LOGvrs.osr.part"), QByteArray("first part of the corrections"));
    }

    // One file ends on the transfer bound: the module is slow to begin it
    // (an archive that takes long to start) or stops in its middle. The job
    // then asks once whether the module still answers: a module that answers
    // is asked for every later file, which comes whole; one that does not is
    // asked for nothing more, and each later file is named as not fetched.
    // Either way the slow file stands under no name of a recording.
    void downloadAfterAFileEndsOnTheBound_data()
    {
        QTest::addColumn<bool>("stalls");
        QTest::addColumn<bool>("moduleAnswers");
        QTest::newRow("slow to begin, module answers") << false << true;
        QTest::newRow("stops mid-file, module answers") << true << true;
        QTest::newRow("slow to begin, module gone quiet") << false << false;
        QTest::newRow("stops mid-file, module gone quiet") << true << false;
    }
    void downloadAfterAFileEndsOnTheBound()
    {
        QFETCH(bool, stalls);
        QFETCH(bool, moduleAnswers);
        const runfix::ShortTransferBound bound;
        const QString name = makeDataset();
        const std::string served(4000, 'r');
        std::atomic<bool> slowAsked{false};
        m->module->setHandler([&](const fake::Request &r) {
            // A module gone quiet answers no ping after the slow file either.
            if (r.operation() == "SYS.ping" && slowAsked && !moduleAnswers) {
                fake::Reply silent = fake::Reply::ok("pong");
                silent.silenceMs = -1;
                return silent;
            }
            if (r.operation() != "Record.extractStream" || r.option("-stream") != "LOGrover1.ubx")
                return m->device.handle(r);
            slowAsked = true;
            fake::Reply reply = fake::Reply()
                                    .add(fake::Event::file("outStream", served, 500))
                                    .add(fake::Event::success("extracted"));
            if (stalls)
                reply.stallAfterBytes = 2000;  // a few of the file's events, then silence
            else
                reply.silenceMs = -1;
            return reply;
        });
        Worker w;
        downloadInputs(w, name, true, true);
        QSignalSpy fractions(&w, &Worker::emitSendPercentageRawExchange);
        QSignalSpy result(&w, &Worker::emitFinished);
        QSignalSpy problems(&w, &Worker::emitDownloadProblem);
        w.thread_DataExchange();
        QCOMPARE(fractions.count(), 7);
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.first().first().toBool(), false);

        const QStringList later{"LOGrover2.ubx", "LOGvrs.osr", "LOGcan.ubx", "TUK_solution.bin"};
        const QString slow = folder->path() + "/LOGrover1.ubx";
        QStringList said = texts(problems);
        QCOMPARE(said.size(), moduleAnswers ? 1 : 1 + later.size());
        const QString first = stalls ? "LOGrover1.ubx: stopped after" : "LOGrover1.ubx: nothing came";
        QVERIFY2(said.first().startsWith(first), qPrintable(said.first()));
        QVERIFY(!QFile::exists(slow));
        QCOMPARE(QFile::exists(slow + ".part"), stalls);
        // One ping after the slow file, then the later files or nothing.
        QStringList asked;
        for (const QString &op : m->operations()) {
            if (op.startsWith("SYS.ping"))
                asked << "ping";
            else if (op.startsWith("Record.extractStream"))
                asked << QRegularExpression(" -stream (\\S+)").match(op).captured(1);
        }
        QStringList expected{"ARCHIVE", "LOGrover0.ubx", "LOGrover1.ubx", "ping"};
        if (moduleAnswers)
            expected += later;
        QCOMPARE(asked, expected);
        for (const QString &file : later) {
            if (moduleAnswers) {
                QCOMPARE(readFile(folder->path() + "/" + file), (file + " of " + name).toUtf8());
            } else {
                QVERIFY2(said.contains(file + ": not fetched: the module went quiet"), qPrintable(file));
                QVERIFY2(!QFile::exists(folder->path() + "/" + file), qPrintable(file));
            }
        }
    }

    // A file that cannot be stored whole (the disk fills, or the run folder
    // goes while it comes) fails the download and stands under no name of a
    // recording; bytes that reached the disk stay ".part".
    void downloadCannotBeStored_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("disk full") << true;
        QTest::newRow("run folder removed during the file") << false;
    }
    void downloadCannotBeStored()
    {
        QFETCH(bool, diskFull);
        const QString name = makeDataset();
        const std::string served(10000, 's');
        const QString path = folder->path();
        m->module->setHandler([&](const fake::Request &r) {
            if (r.operation() != "Record.extractStream")
                return m->device.handle(r);
            // The client has opened its output file by the time the request is here.
            if (!diskFull)
                QDir(path).removeRecursively();
            return fake::Reply().add(fake::Event::file("outStream", served, 1000)).add(fake::Event::success("extracted"));
        });
        Worker w;
        downloadInputs(w, name, false, true);
        QSignalSpy result(&w, &Worker::emitFinished);
        constexpr int kRoomBytes = 4096;
        {
            std::unique_ptr<runfix::FileSizeLimit> full;
            if (diskFull)
                full = std::make_unique<runfix::FileSizeLimit>(kRoomBytes);
            w.thread_DataExchange();
        }
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.first().first().toBool(), false);
        QVERIFY(!QFile::exists(path + "/TUK_solution.bin"));
        if (diskFull)
            QCOMPARE(readFile(path + "/TUK_solution.bin.part"), QByteArray(kRoomBytes, 's'));
    }

    // A dataset name that is not one plain name fetches nothing.
    void downloadRefusesPathNames()
    {
        Worker w;
        downloadInputs(w, "../escape", true, false);
        QSignalSpy result(&w, &Worker::emitFinished);
        w.thread_DataExchange();
        QCOMPARE(result.count(), 1);
        QCOMPARE(result.first().first().toBool(), false);
        QCOMPARE(m->operations().filter("Record.extractStream"), QStringList());
    }

    void calibration_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QStringList>("outputs");
        QTest::newRow("mode 1") << kAddress << true << QStringList{"calibrating 360 epochs\n", "noise 1\n"};
        QTest::newRow("mode 2") << kAddress << false << QStringList{"calibrating 180 epochs\n", "noise 5\n"};
        QTest::newRow("unreachable") << kNowhere << true << QStringList{};
    }
    void calibration()
    {
        QFETCH(QString, address);
        QFETCH(bool, fixed);
        QFETCH(QStringList, outputs);
        Worker w;
        w.setProperty("ip_kortu", address);
        w.setProperty("epochs", fixed ? 360 : 180);
        w.setProperty("error_level", fixed ? 1.0 : 5.0);
        w.setProperty("b_fixed_mode", fixed);
        w.setProperty("external_config", false);
        QSignalSpy output(&w, &Worker::gotUpdateOutput);
        QSignalSpy finished(&w, &Worker::finished);
        w.process_RTCM_Calibration();
        // Every chunk relayed; the device's output and error text may interleave.
        const QString got = texts(output).join("");
        QCOMPARE(got.size(), outputs.join("").size());
        for (const QString &line : outputs)
            QVERIFY2(got.contains(line), qPrintable(got));
        QCOMPARE(finished.count(), 1);
        if (!outputs.isEmpty())
            QCOMPARE(m->device.state().ntripPolicy, std::string(fixed ? "AUTO" : "OFF"));
    }

    // On a real job thread: results arrive queued, then thread and worker go.
    void lifecycleOnThread()
    {
        const QString name = makeDataset();
        QList<double> fractions;
        bool result = false;
        int ended = 0;
        QPointer<Worker> worker;
        QPointer<QThread> thread;
        Worker::start(&Worker::thread_DataExchange,
                      {{"ip_kortu", QString(kAddress)},
                       {"outputdata_path_string", folder->path()},
                       {"datasetName", name},
                       {"save_raw", false},
                       {"save_sol", true}},
                      [&](Worker *w) {
                          worker = w;
                          thread = w->thread();
                          connect(w, &Worker::emitSendPercentageRawExchange, this,
                                  [&](double f) { fractions << f; });
                          connect(w, &Worker::emitFinished, this, [&](bool ok) { result = ok; });
                          connect(w, &Worker::finished, this, [&] { ++ended; });
                      });
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, kWaitMs);
        QCOMPARE(fractions, QList<double>{1.0});
        QCOMPARE(result, true);
        QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), kWaitMs);
    }
};

QTEST_MAIN(tst_RunJobs)
#include "tst_run_jobs.moc"
