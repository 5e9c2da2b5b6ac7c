#include "kmldocument.h"

#include "kmlscan.h"

#include <QtAlgorithms>
#include <QtGlobal>

#include <charconv>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kFlushBytes = 256 * 1024;

// The marker icon: a small blue point.
constexpr char kMarkerIconUrl[] = "http://maps.google.com/mapfiles/kml/paddle/blu-circle-lv.png";

constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                         "<Document>\n"
                         "<name>Zelvo RTK-Solution</name>\n"
                         "<description></description>\n"
                         "\n"
                         "\n"
                         "<!-- ++++++++++++++ STYLE DEFINITIONS ++++++++++++++ -->\n"
                         "<!-- PATH LINE -->\n"
                         "<Style id=\"orangeLine\">\n"
                         "<LineStyle>\n"
                         "<color>c01d94f7</color>\n"
                         "<width>4</width>\n"
                         "</LineStyle>\n"
                         "</Style>\n"
                         "<!-- CLICKABLE POINT -->\n"
                         "<Style id=\"bluePoint\">\n"
                         "<IconStyle>\n"
                         "<Icon>\n";

constexpr char kHeadAfterIcon[] = "</Icon>\n"
                                  "<scale>0.4</scale>\n"
                                  "</IconStyle>\n"
                                  "</Style>\n"
                                  "\n"
                                  "<!-- ++++++++++++++ PATH COORDINATES ++++++++++++++ -->\n"
                                  "<!-- ATTENTION: remember to split path every 20.000 points -->  \n"
                                  "<Folder> \n"
                                  "<name>Pathline Zelvo RTK-Solution</name>\n"
                                  "<description></description> \n"
                                  "<visibility>1</visibility> \n";

constexpr char kPartEnd[] = "</coordinates>\n"
                            "</LineString>\n"
                            "</Placemark>\n";

constexpr char kMarkersStart[] = "</Folder>\n"
                                 "\n"
                                 "<Folder> \n"
                                 "<name>Markers Zelvo RTK-Solution</name>\n"
                                 "<description></description> \n"
                                 "<visibility>1</visibility> \n"
                                 "\n";

constexpr char kTail[] = "</Folder>\n"
                         "\n"
                         "</Document>\n"
                         "</kml>\n";

const char *rtkStateText(quint16 status)
{
    if ((status & 0x1800) == 0x1800)
        return "RTK-Fixed Solution";
    if (status & 0x1000)
        return "RTK-Float Solution";
    if (status & 0x800)
        return "Least-Squares Solution";
    return "";
}

// |value| (finite, not zero) as odd * 2^exponent.
void splitBinary(double value, quint64 &odd, int &exponent)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int((bits >> 52) & 0x7ff);
    odd = bits & ((quint64(1) << 52) - 1);
    if (biased == 0) {
        exponent = -1074; // subnormal
    } else {
        odd |= quint64(1) << 52;
        exponent = biased - 1075;
    }
    const int zeros = qCountTrailingZeroBits(odd);
    odd >>= zeros;
    exponent += zeros;
}

// Whether |value| lies exactly halfway between two numbers of `decimals`
// decimals: 2 * value * 10^decimals is then an odd integer.
bool isFixedTie(double value, int decimals)
{
    quint64 odd;
    int exponent;
    splitBinary(value, odd, exponent);
    return exponent == -(decimals + 1);
}

// Whether |value| may lie exactly halfway between two numbers of 6 significant
// digits: it is then a 7-digit integer times a power of ten, so either an
// integer or a fraction whose odd part is below 10^7.
bool mayBeGeneralTie(double value)
{
    quint64 odd;
    int exponent;
    splitBinary(value, odd, exponent);
    return exponent >= 0 || odd < 10000000u;
}

#if defined(__SIZEOF_INT128__)
constexpr quint64 kPowersOfTen[] = {1,       10,       100,       1000,       10000,      100000,
                                    1000000, 10000000, 100000000, 1000000000, 10000000000};

// round(|value| * 10^scale), `value` finite and not zero, `scale` at most 10:
// exact in 128 bits, where std::to_chars is slow. False when the result
// passes 2^63 or lies exactly halfway (the callers keep ties elsewhere).
bool scaledRound(double value, int scale, quint64 &result)
{
    quint64 odd;
    int exponent;
    splitBinary(value, odd, exponent);
    unsigned __int128 n = static_cast<unsigned __int128>(odd) * kPowersOfTen[scale]; // below 2^87
    if (exponent >= 0) {
        if (exponent > 40)
            return false;
        n <<= exponent;
    } else if (-exponent >= 120) {
        n = 0; // below 2^-33
    } else {
        const int shift = -exponent;
        const unsigned __int128 rest = n & ((static_cast<unsigned __int128>(1) << shift) - 1);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        if (rest == half)
            return false;
        n = (n >> shift) + (rest > half ? 1 : 0);
    }
    if (n >> 63)
        return false;
    result = quint64(n);
    return true;
}

// The `count` decimal digits of `value` (below 10^count), leading zeros included.
void putDigits(char *to, quint64 value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        to[i] = char('0' + value % 10);
        value /= 10;
    }
}

// Fixed notation of a value that is no tie, below 10^8: false when the sum does not fit.
bool appendFixedExact(QByteArray &out, double value, int decimals)
{
    quint64 scaled;
    if (!(std::fabs(value) < 1e8) || !scaledRound(value, decimals, scaled))
        return false;
    char text[40];
    char *p = text;
    if (value < 0)
        *p++ = '-';
    const auto res = std::to_chars(p, text + sizeof text, scaled / kPowersOfTen[decimals]);
    p = res.ptr;
    if (decimals > 0) {
        *p++ = '.';
        putDigits(p, scaled % kPowersOfTen[decimals], decimals);
        p += decimals;
    }
    out.append(text, int(p - text));
    return true;
}

// 6 significant digits of a value that is no tie, in the fixed range of that
// notation (exponent -4 to 5): false outside it.
bool appendGeneralExact(QByteArray &out, double value)
{
    const double magnitude = std::fabs(value);
    if (!(magnitude >= 1e-4 && magnitude < 1e6))
        return false;
    static constexpr double kBounds[] = {1e-4, 1e-3, 1e-2, 1e-1, 1, 1e1, 1e2, 1e3, 1e4, 1e5};
    // Of the leading digit; the bounds are off by an ulp at most, the sums settle it.
    int exponent = 5;
    while (exponent > -4 && magnitude < kBounds[exponent + 4])
        --exponent;
    quint64 digits = 0;
    for (int tries = 0;; ++tries) {
        if (tries == 4 || exponent < -4 || exponent > 5 || !scaledRound(value, 5 - exponent, digits))
            return false;
        if (digits < 100000)
            --exponent;
        else if (digits >= 1000000)
            ++exponent;
        else
            break;
    }
    char text[16];
    char *p = text;
    if (value < 0)
        *p++ = '-';
    char six[6];
    putDigits(six, digits, 6);
    int last = 5;
    while (six[last] == '0')
        --last; // the leading digit is not 0
    if (exponent >= 0) {
        for (int i = 0; i <= exponent; ++i)
            *p++ = six[i];
        if (last > exponent) {
            *p++ = '.';
            for (int i = exponent + 1; i <= last; ++i)
                *p++ = six[i];
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = exponent + 1; i < 0; ++i)
            *p++ = '0';
        for (int i = 0; i <= last; ++i)
            *p++ = six[i];
    }
    out.append(text, int(p - text));
    return true;
}
#else
bool appendFixedExact(QByteArray &, double, int)
{
    return false;
}
bool appendGeneralExact(QByteArray &, double)
{
    return false;
}
#endif

template <typename... Args> void appendChars(QByteArray &out, double value, Args... format)
{
    char text[400]; // the longest double in fixed notation with 10 decimals fits
    const auto res = std::to_chars(text, text + sizeof text, value, format...);
    out.append(text, int(res.ptr - text));
}

void appendInteger(QByteArray &out, qint64 value)
{
    char text[24];
    const auto res = std::to_chars(text, text + sizeof text, value);
    out.append(text, int(res.ptr - text));
}

double norm(const double v[3])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

KmlDocumentWriter::KmlDocumentWriter(const QString &path) : m_file(path)
{
    m_buf.reserve(kFlushBytes + 4096);
}

bool KmlDocumentWriter::open()
{
    m_ok = m_file.open(QIODevice::WriteOnly);
    return m_ok;
}

// The texts are those of QString::number(value, 'f', decimals) and of a
// QTextStream with default settings. Both round an exact tie away from zero,
// print negative zero as "0" and every NaN as "nan"; std::to_chars rounds
// ties to even and keeps the signs, so it serves only where the value is
// neither zero nor a tie (there both round to the one nearest text), which is
// nearly always; in the ranges a log holds, exact 128-bit sums give that text
// in a fraction of std::to_chars's time. The rare rest goes to Qt's own
// formatter.
void KmlDocumentWriter::appendFixed(QByteArray &out, double value, int decimals)
{
    if (std::isnan(value)) {
        out.append("nan");
    } else if (value == 0) {
        out.append('0');
        if (decimals > 0)
            out.append('.').append(decimals, '0');
    } else if (std::isinf(value) || !isFixedTie(value, decimals)) {
        if (std::isinf(value) || !appendFixedExact(out, value, decimals))
            appendChars(out, value, std::chars_format::fixed, decimals);
    } else {
        out.append(QByteArray::number(value, 'f', decimals));
    }
}

void KmlDocumentWriter::appendGeneral(QByteArray &out, double value)
{
    if (std::isnan(value))
        out.append("nan");
    else if (value == 0)
        out.append('0');
    else if (std::isinf(value) || !mayBeGeneralTie(value)) {
        if (std::isinf(value) || !appendGeneralExact(out, value))
            appendChars(out, value, std::chars_format::general, 6);
    } else if (std::fabs(value) < 1e6 && std::trunc(value) == value)
        appendInteger(out, qint64(value)); // whole numbers of up to 6 digits print as such (a speed of 5)
    else
        out.append(QByteArray::number(value, 'g', 6));
}

void KmlDocumentWriter::writeHead()
{
    m_buf.append(kHead);
    m_buf.append("<href>").append(kMarkerIconUrl).append("</href>\n");
    m_buf.append(kHeadAfterIcon);
    writePartStart();
}

void KmlDocumentWriter::writePartStart()
{
    m_buf.append("<Placemark>\n<name>Path part #");
    m_buf.append(QByteArray::number(m_part));
    m_buf.append("</name>\n"
                 "<styleUrl>#orangeLine</styleUrl> \n"
                 "<LineString> \n"
                 "<extrude>1</extrude> \n"
                 "<tessellate>0</tessellate>\n"
                 "<coordinates>\n");
}

void KmlDocumentWriter::appendCoordinates(double longitude, double latitude, double height)
{
    appendFixed(m_buf, longitude, 10);
    m_buf.append(',');
    appendFixed(m_buf, latitude, 10);
    m_buf.append(',');
    appendGeneral(m_buf, height);
}

void KmlDocumentWriter::writePathPoint(double longitude, double latitude, double height)
{
    appendCoordinates(longitude, latitude, height);
    m_buf.append('\n');
    ++m_points;
    // Map applications choke on very long line strings.
    if (m_points % kPointsPerPathPart == 0) {
        m_buf.append(kPartEnd);
        m_buf.append('\n');
        ++m_part;
        writePartStart();
    }
    flushIfFull();
}

void KmlDocumentWriter::writeMarkersStart()
{
    m_buf.append(kPartEnd);
    m_buf.append(kMarkersStart);
    flushIfFull();
}

void KmlDocumentWriter::writeMarker(const KmlSolutionFields &f)
{
    m_buf.append("<Placemark>\n"
                 "<name></name>\n"
                 "<visibility>1</visibility> \n"
                 "<description><![CDATA[\n"
                 "<strong>GNSS</strong>\n"
                 "<br />Time-Of-Week [s]: ");
    appendFixed(m_buf, f.timeOfWeek, 2);
    m_buf.append("\n<br />RTK-State: ").append(rtkStateText(f.status));
    m_buf.append("\n<br />Height [m]: ");
    appendGeneral(m_buf, f.height);
    m_buf.append("\n<br />Velocity [m/s]: ");
    appendGeneral(m_buf, norm(f.velocity));
    m_buf.append("\n<br />Acceleration [m/s\xC2\xB2]: "); // UTF-8 superscript two
    appendGeneral(m_buf, norm(f.acceleration));
    m_buf.append("\n<br />Heading [deg]: ");
    appendGeneral(m_buf, f.euler[0]);
    m_buf.append("\n<br />Pitch [deg]: ");
    appendGeneral(m_buf, f.euler[1]);
    m_buf.append("\n<br />Roll [deg]: ");
    appendGeneral(m_buf, f.euler[2]);
    m_buf.append("\n]]></description>\n"
                 "<styleUrl>#bluePoint</styleUrl>\n"
                 "<Point>\n"
                 "<coordinates>");
    appendCoordinates(f.longitude, f.latitude, f.height);
    m_buf.append("</coordinates>\n"
                 "</Point>\n"
                 "</Placemark>\n"
                 "\n");
    ++m_markers;
    flushIfFull();
}

void KmlDocumentWriter::writeTail()
{
    m_buf.append(kTail);
}

void KmlDocumentWriter::flushIfFull()
{
    if (m_buf.size() < kFlushBytes)
        return;
    if (m_ok && m_file.write(m_buf) != m_buf.size())
        m_ok = false;
    m_buf.resize(0); // keeps the reserved capacity
}

bool KmlDocumentWriter::commit()
{
    if (m_ok && !m_buf.isEmpty() && m_file.write(m_buf) != m_buf.size())
        m_ok = false;
    m_buf.clear();
    // The save file's commit() misses a failure of its last buffered bytes
    // (a full disk) and would put a cut document in place.
    if (m_ok && !m_file.flush())
        m_ok = false;
    if (!m_ok) {
        m_file.cancelWriting();
        return false;
    }
    return m_file.commit();
}
