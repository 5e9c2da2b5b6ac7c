/*
 * Holds one receiver pair with its length, vector, fix state and barometer series for QML. The key
 * fields head and tail alone decide order and equality, through the receivers' ids. The other
 * public fields are written directly and mostly read by the pages through getters.
 */
#pragma once
#include <QObject>
#include <QVariantList>
#include <QVector>

#include <array>
#include <vector>

class SolutionModel;
class Receiver;
class Satellite;
class PlotBuffer;

// One baseline between two receivers, key (head, tail); lists sort descending.
class Baseline : public QObject {
    Q_OBJECT
    Q_PROPERTY(Satellite* unlSat READ getUnlSat NOTIFY updated)
    Q_PROPERTY(double aprioriLength READ getAprioriLength NOTIFY updated)
    Q_PROPERTY(double stdDevLength READ getStdDevLength NOTIFY updated)
    Q_PROPERTY(QVector<double> aprioriBaseline READ getAprioriBaseline NOTIFY updated)
    Q_PROPERTY(QVector<double> stdDevBaseline READ getStdDevBaseline NOTIFY updated)
    Q_PROPERTY(bool isFixed READ getIsFixed NOTIFY updated)

public:
    enum BaroList { Height = 0, HeightFiltered = 1, Bias = 2 };

    explicit Baseline(SolutionModel* model = nullptr);
    Baseline(Receiver* head, Receiver* tail);
    ~Baseline() override;

    Satellite* getUnlSat() const { return unlSat; }
    double getAprioriLength() const { return aprioriLength; }
    double getStdDevLength() const { return stdDevLength; }
    QVector<double> getAprioriBaseline() const { return aprioriBaseline; }
    QVector<double> getStdDevBaseline() const { return stdDevBaseline; }
    bool getIsFixed() const { return isFixed; }
    Receiver* getHead() const { return head; }
    Receiver* getTail() const { return tail; }

    Q_INVOKABLE bool isRefSat(Satellite* satellite) const;
    Q_INVOKABLE bool isUnlSat(Satellite* satellite) const;
    Q_INVOKABLE QVariantList getBaroData() const;
    Q_INVOKABLE bool isRtk() const;

    // Descending: greater head rcvId first, then greater tail rcvId.
    bool operator<(const Baseline& o) const;
    bool operator==(const Baseline& o) const;
    // Copies the receiver pointers only; measured values and series stay as they are. Changing the
    // key of a baseline that is already in a sorted list can break the list's order.
    void copyKey(const Baseline& key) { head = key.head; tail = key.tail; }

    // The destructor deletes neither the receivers nor the satellites below, so they must outlive
    // their use here.
    Receiver* head = nullptr;
    Receiver* tail = nullptr;
    bool isFixed = false;
    Satellite* refSat = nullptr;
    Satellite* gloRefSat = nullptr;
    Satellite* unlSat = nullptr;
    QVector<double> aprioriBaseline, stdDevBaseline;
    double aprioriLength, stdDevLength;
    std::array<std::vector<PlotBuffer*>, 3> baroSeries;  // owned

signals:
    // The fields have no emitting setters, so code that writes them must emit this for QML
    // bindings to refresh.
    void updated();
};
