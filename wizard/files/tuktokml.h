#pragma once
// The pages' KML export object: starts the conversion of a run's solution log
// as a background job and relays its progress and its end to the page.

#include <QQuickItem>
#include <QString>
#include <QUrl>

// An item without content: pages place it like any other item.
class TUKtoKML : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QUrl folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(int line_count_KML READ line_count_KML NOTIFY sendCompleteLineCount)
    Q_PROPERTY(float current_percentage_KML READ current_percentage_KML NOTIFY sendCurrentPercentageKML)
    // Whether the last export that ended wrote its document; read it on kmlFileCreated.
    Q_PROPERTY(bool b_kmlSucceeded READ b_kmlSucceeded NOTIFY kmlFileCreated)
    // Positions on the path of the last document written (0 when none was).
    Q_PROPERTY(int kmlPositionCount READ kmlPositionCount NOTIFY kmlFileCreated)
    // The console line that tells the outcome of the last export, line end
    // included: how many positions the document holds, or why there is none.
    Q_PROPERTY(QString kmlResultText READ kmlResultText NOTIFY kmlFileCreated)

public:
    explicit TUKtoKML(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    QUrl folder() const { return m_folder; }
    int line_count_KML() const { return m_lineCount; }
    float current_percentage_KML() const { return m_percentage; }
    bool b_kmlSucceeded() const { return m_succeeded; }
    int kmlPositionCount() const { return m_positions; }
    QString kmlResultText() const { return m_resultText; }

signals:
    void sourceChanged(QUrl arg);
    void folderChanged(QUrl arg);
    void sendCompleteLineCount(int arg);
    void sendCurrentPercentageKML(float arg);
    // The export failed (missing or unreadable log, output not writable);
    // kmlFileCreated still follows, with b_kmlSucceeded false.
    void kmlFileFailed(QString err);
    void kmlFileCreated();

public slots:
    void read_TUKSolution(QString timestamp, int output_option, QString currentUpdateRate_as_text);
    QString getsourcefile(QString source);
    void setSource(QUrl source);
    void setFolder(QUrl folder);
    void emitLineCountToQML(int line_count_KML);
    void emitCurrentlyProcLines(int current_line_count_KML);
    void emitSignalToQML();

private:
    QUrl m_source;
    QString m_sourceFile;
    QUrl m_folder;
    int m_lineCount = 0;
    float m_percentage = 0;
    bool m_succeeded = false;
    int m_positions = 0;
    QString m_resultText;
};
