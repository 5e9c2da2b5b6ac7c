/*
 * Reads an exported KML document back by strict line-by-line comparison and collects path points
 * and markers as text. Reader holds the lines, a cursor and the first problem met; once a problem
 * is set, its expect() and field() do nothing, so readKml() can run straight through without
 * checking each step. The problem text ends up in the returned Document, where empty means that
 * the whole text matched. general() and coordinates() format numbers for comparison with the
 * strings collected.
 */
#include "kml_reader.h"

#include <QFile>
#include <QTextStream>

namespace kmltest
{

// Uses the default QTextStream number format with six significant digits, so 1234.5678 becomes
// 1234.57 and very small or large values switch to exponent form.
QString general(double value)
{
    QString text;
    QTextStream stream(&text);
    stream << value;
    stream.flush();
    return text;
}

// Longitude comes first, as KML requires. For 8.5, 49.25 and 123.4567 the result is
// 8.5000000000,49.2500000000,123.457.
QString coordinates(double longitude, double latitude, double height)
{
    return QString::number(longitude, 'f', 10) + ',' + QString::number(latitude, 'f', 10) + ',' +
           general(height);
}

namespace
{

class Reader
{
public:
    explicit Reader(const QByteArray &text) : m_lines(text.split('\n'))
    {
        // Splitting "a\n" gives "a" and an empty piece, so an empty last piece proves the final
        // line feed and is then dropped; otherwise it would count as an extra line.
        if (m_lines.isEmpty() || !m_lines.last().isEmpty())
            fail("the document does not end with a line feed");
        else
            m_lines.removeLast();
    }

    bool ok() const { return m_problem.isEmpty(); }
    QString problem() const { return m_problem; }
    bool atEnd() const { return m_at >= m_lines.size(); }
    QByteArray peek() const { return atEnd() ? QByteArray() : m_lines.at(m_at); }

    void expect(const QByteArray &line)
    {
        if (!ok())
            return;
        // peek() gives an empty array at the end as well as for a blank line, so without the
        // atEnd() test a missing blank line would pass as present.
        if (peek() != line || atEnd())
            fail(QStringLiteral("expected \"%1\"").arg(QString::fromUtf8(line)));
        ++m_at;
    }
    // The rest of a line that starts with `prefix` and ends with `suffix`.
    QString field(const QByteArray &prefix, const QByteArray &suffix = QByteArray())
    {
        if (!ok())
            return QString();
        const QByteArray line = peek();
        // The size test stops prefix and suffix from sharing characters: the line "abc" starts
        // with "ab" and ends with "bc", yet has no room for both.
        if (atEnd() || !line.startsWith(prefix) || !line.endsWith(suffix) ||
            line.size() < prefix.size() + suffix.size()) {
            fail(QStringLiteral("expected \"%1...%2\"")
                     .arg(QString::fromUtf8(prefix), QString::fromUtf8(suffix)));
            return QString();
        }
        ++m_at;
        return QString::fromUtf8(line.mid(prefix.size(), line.size() - prefix.size() - suffix.size()));
    }
    QByteArray take() { return atEnd() ? QByteArray() : m_lines.at(m_at++); }
    void fail(const QString &why)
    {
        // Keeps the first problem only, since later ones are usually its consequences. The line
        // number is counted from 1 and taken before the cursor moves on.
        if (ok())
            m_problem =
                QStringLiteral("line %1 (\"%2\"): %3").arg(m_at + 1).arg(QString::fromUtf8(peek())).arg(why);
    }

private:
    QList<QByteArray> m_lines;
    int m_at = 0;
    QString m_problem;
};

} // namespace

Document readKml(const QByteArray &text)
{
    Document doc;
    Reader r(text);
    // Comparison is byte for byte, so the blank entries and the trailing spaces in these literals
    // are part of the expected format.
    for (const char *line :
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<kml xmlns=\"http://www.opengis.net/kml/2.2\">",
          "<Document>", "<name>Zelvo RTK-Solution</name>", "<description></description>", "", "",
          "<!-- ++++++++++++++ STYLE DEFINITIONS ++++++++++++++ -->", "<!-- PATH LINE -->",
          "<Style id=\"orangeLine\">", "<LineStyle>", "<color>c01d94f7</color>", "<width>4</width>",
          "</LineStyle>", "</Style>", "<!-- CLICKABLE POINT -->", "<Style id=\"bluePoint\">", "<IconStyle>",
          "<Icon>"})
        r.expect(line);
    if (r.field("<href>", "</href>").isEmpty())
        r.fail("no marker icon");
    for (const char *line : {"</Icon>", "<scale>0.4</scale>", "</IconStyle>", "</Style>", "",
                             "<!-- ++++++++++++++ PATH COORDINATES ++++++++++++++ -->",
                             "<!-- ATTENTION: remember to split path every 20.000 points -->  ", "<Folder> ",
                             "<name>Pathline Zelvo RTK-Solution</name>", "<description></description> ",
                             "<visibility>1</visibility> "})
        r.expect(line);

    // At least one path part is required, even one without points, and the parts must be numbered
    // from 1 without gaps.
    for (int part = 1; r.ok(); ++part) {
        r.expect("<Placemark>");
        r.expect("<name>Path part #" + QByteArray::number(part) + "</name>");
        for (const char *line : {"<styleUrl>#orangeLine</styleUrl> ", "<LineString> ",
                                 "<extrude>1</extrude> ", "<tessellate>0</tessellate>", "<coordinates>"})
            r.expect(line);
        QStringList points;
        // Points are taken without checking their form; stopping at the end of the text keeps a
        // missing closing tag from looping forever.
        while (r.ok() && !r.atEnd() && r.peek() != "</coordinates>")
            points << QString::fromUtf8(r.take());
        doc.parts << points;
        for (const char *line : {"</coordinates>", "</LineString>", "</Placemark>"})
            r.expect(line);
        // A blank line announces another part, while the closing folder tag ends the list. On
        // truncated text peek() is empty as well, but expect() then fails and the loop condition
        // ends it.
        if (r.peek() != "")
            break;
        r.expect("");
    }
    for (const char *line : {"</Folder>", "", "<Folder> ", "<name>Markers Zelvo RTK-Solution</name>",
                             "<description></description> ", "<visibility>1</visibility> ", ""})
        r.expect(line);

    // Unlike path parts, markers may be absent, in which case the list stays empty.
    while (r.ok() && r.peek() == "<Placemark>") {
        Marker m;
        for (const char *line : {"<Placemark>", "<name></name>", "<visibility>1</visibility> ",
                                 "<description><![CDATA[", "<strong>GNSS</strong>"})
            r.expect(line);
        m.tow = r.field("<br />Time-Of-Week [s]: ");
        m.state = r.field("<br />RTK-State: ");
        m.height = r.field("<br />Height [m]: ");
        m.speed = r.field("<br />Velocity [m/s]: ");
        // The two escaped bytes are the UTF-8 form of the superscript two, matched as raw bytes.
        m.acceleration = r.field("<br />Acceleration [m/s\xC2\xB2]: ");
        m.heading = r.field("<br />Heading [deg]: ");
        m.pitch = r.field("<br />Pitch [deg]: ");
        m.roll = r.field("<br />Roll [deg]: ");
        for (const char *line : {"]]></description>", "<styleUrl>#bluePoint</styleUrl>", "<Point>"})
            r.expect(line);
        m.coordinates = r.field("<coordinates>", "</coordinates>");
        for (const char *line : {"</Point>", "</Placemark>", ""})
            r.expect(line);
        doc.markers << m;
    }
    for (const char *line : {"</Folder>", "", "</Document>", "</kml>"})
        r.expect(line);
    if (r.ok() && !r.atEnd())
        r.fail("text after the end of the document");
    // After a failure the document still holds whatever was collected up to that line, so check
    // the problem before using parts or markers.
    doc.problem = r.problem();
    return doc;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A failed open gives empty bytes, which readKml() then reports as a problem.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace kmltest
