// libFuzzer target for the monitor's reader of the wizard's address table:
// each input is a table file. Every address read must be a literal address
// from a line that names an entry ("IP_"), at most one per such line.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "network.h"

namespace {

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "address_table_fuzzer: %s\n", what);
    std::abort();
}

// The table file of this run, removed when the run ends.
struct TableFile {
    QString path = QDir::temp().filePath(
        QStringLiteral("zelvo-address-table-fuzz-%1.conf").arg(QCoreApplication::applicationPid()));
    ~TableFile() { QFile::remove(path); }
};

const QString &tablePath()
{
    static const TableFile file;
    return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray table(reinterpret_cast<const char *>(data), int(size));
    {
        QFile file(tablePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(table) != table.size())
            fail("the table could not be written");
    }
    const QVector<QHostAddress> addresses = Network::readAddressTable(tablePath());
    // The file is read as text, which drops every carriage return.
    QByteArray lines = table;
    lines.replace('\r', QByteArray());
    if (addresses.size() > lines.count("IP_"))
        fail("more addresses than entry lines");
    for (const QHostAddress &a : addresses) {
        if (a.isNull())
            fail("a null address");
    }
    return 0;
}
