/*
 * Holds the latest tracking state of one channel at one receiver and exposes it to QML as
 * read-only properties. The state fields are public and written directly, so whoever changes them
 * must emit updated() for bound views to refresh. The receiver id and channel form the key by
 * which entries are sorted.
 */
#pragma once
#include <QObject>

class SolutionModel;
class Channel;

// One receiver's tracking of one channel: key (rcvId, channel).
class Tracking : public QObject {
    Q_OBJECT
    Q_PROPERTY(Channel* channel READ getChannel NOTIFY updated)
    Q_PROPERTY(bool codeValid READ getCodeValid NOTIFY updated)
    Q_PROPERTY(bool phaseValid READ getPhaseValid NOTIFY updated)
    Q_PROPERTY(int locktime READ getLocktime NOTIFY updated)
    Q_PROPERTY(bool halfCycle READ getHalfCycle NOTIFY updated)
    Q_PROPERTY(bool halfCycleSubtr READ getHalfCycleSubtr NOTIFY updated)
    Q_PROPERTY(int cn0 READ getCn0 NOTIFY updated)
    Q_PROPERTY(double stdDevCode READ getStdDevCode NOTIFY updated)
    Q_PROPERTY(double stdDevPhase READ getStdDevPhase NOTIFY updated)
    Q_PROPERTY(double stdDevDoppler READ getStdDevDoppler NOTIFY updated)

public:
    explicit Tracking(SolutionModel* model = nullptr);
    Tracking(quint8 rcvId, Channel* channel);

    Channel* getChannel() const { return channel; }
    bool getCodeValid() const { return codeValid; }
    bool getPhaseValid() const { return phaseValid; }
    int getLocktime() const { return locktime; }
    bool getHalfCycle() const { return halfCycle; }
    bool getHalfCycleSubtr() const { return halfCycleSubtr; }
    int getCn0() const { return cn0; }
    double getStdDevCode() const { return stdDevCode; }
    double getStdDevPhase() const { return stdDevPhase; }
    double getStdDevDoppler() const { return stdDevDoppler; }
    int getRcvId() const { return rcvId; }
    bool isValid() const;

    bool operator<(const Tracking& o) const;
    // Compares channels by pointer, whereas operator< compares the channels pointed to.
    bool operator==(const Tracking& o) const { return channel == o.channel && rcvId == o.rcvId; }
    // Takes over the key alone; the measured values stay. Changing the key of an entry already in
    // a sorted vector can break its order.
    void copyKey(const Tracking& key)
    {
        channel = key.channel;
        rcvId = key.rcvId;
    }

    quint8 rcvId = 255;
    // Borrowed: no destructor here deletes it.
    Channel* channel = nullptr;
    quint16 locktime = 0xFFFF;
    quint8 cn0 = 255;
    // Set to NaN by the constructor, to which the key constructor delegates.
    double stdDevCode, stdDevPhase, stdDevDoppler;
    bool codeValid = false;
    bool phaseValid = false;
    bool halfCycle = false;
    bool halfCycleSubtr = false;

signals:
    void updated();
};
