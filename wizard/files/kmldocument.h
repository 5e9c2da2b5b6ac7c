#pragma once
// The KML 2.2 document of the export: head with the styles, the path line in
// parts of at most 20000 points, the folder of clickable markers, the tail.
// Text is collected in a buffer and handed to the file in large writes; the
// file appears only when the whole document was written (QSaveFile).

#include <QByteArray>
#include <QSaveFile>
#include <QString>

struct KmlSolutionFields;

class KmlDocumentWriter
{
public:
    static constexpr int kPointsPerPathPart = 20000;

    explicit KmlDocumentWriter(const QString &path);

    bool open();
    void writeHead();
    void writePathPoint(double longitude, double latitude, double height);
    void writeMarkersStart(); // ends the path, opens the markers folder
    void writeMarker(const KmlSolutionFields &f);
    void writeTail();
    // Writes what is buffered and replaces the target file; false on any
    // write failure (the target is then left as it was).
    bool commit();
    QString errorString() const { return m_file.errorString(); }

    qint64 pointCount() const { return m_points; }
    int partCount() const { return m_part; }
    qint64 markerCount() const { return m_markers; }

    // Number texts of the document (C locale, whatever the user's locale).
    static void appendFixed(QByteArray &out, double value, int decimals);
    static void appendGeneral(QByteArray &out, double value); // 6 significant digits

private:
    void writePartStart();
    void appendCoordinates(double longitude, double latitude, double height);
    void flushIfFull();

    QSaveFile m_file;
    QByteArray m_buf;
    bool m_ok = true;
    qint64 m_points = 0;
    qint64 m_markers = 0;
    int m_part = 1;
};
