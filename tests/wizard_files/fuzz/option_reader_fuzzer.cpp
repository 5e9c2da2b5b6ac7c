// libFuzzer target for the option-file readers: each input is an option file,
// read from disk as the pages read it and handed to every reader. A reader
// must take every line (a NUL or bytes that are no UTF-8 hide nothing behind
// them) and give its fixed shape (three values per lever arm, three antennas);
// abort() otherwise.
#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "optionreader.h"
#include "textfile.h"

namespace {

std::unique_ptr<QTemporaryDir> g_dir;
QString g_path;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "option_reader_fuzzer: %s\n", what);
    std::abort();
}

void checkNumberText(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v))
        fail("a reader gave a value that is no finite number");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_dir = std::make_unique<QTemporaryDir>();
    if (!g_dir->isValid())
        fail("no temporary folder");
    g_path = g_dir->filePath(QStringLiteral("ZELVO.conf"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(g_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            fail("cannot write the option file");
    }
    QStringList lines;
    if (!TextFile::readLines(g_path, lines))
        fail("cannot read the option file back");
    // One line per line end, and one more for text after the last.
    const int ends = bytes.count('\n');
    const int expected = ends + (bytes.isEmpty() || bytes.endsWith('\n') ? 0 : 1);
    if (lines.size() != expected)
        fail("the lines read are not the lines of the file");

    for (const OptionReader::LeverHit &hit : OptionReader::leverArms(lines)) {
        if (hit.sensor < 0 || hit.sensor >= OptionReader::SensorCount || hit.centimetres.size() != 3)
            fail("a lever arm without its sensor or three values");
        for (const QString &v : hit.centimetres)
            if (v != QLatin1String("inf") && v != QLatin1String("-inf") && v != QLatin1String("nan"))
                checkNumberText(v);
    }
    const QStringList history = OptionReader::correctionHistory(lines);
    if (history.size() > lines.size())
        fail("more correction paths than lines");
    OptionReader::lastRun(lines);
    const QList<QStringList> antennas = OptionReader::antennaPositions(lines);
    if (antennas.size() != 3)
        fail("not three antennas");
    for (const QString &line : lines.mid(0, 8))
        OptionReader::shortNumber(OptionReader::number(line));
    return 0;
}
