#pragma once
// What the link manager needs of a map to hand it the model's tracks and
// receivers. The display's `Map` implements it:
//
//     class Map : public QQuickPaintedItem, public MapSink {
//         Q_OBJECT
//         Q_INTERFACES(MapSink)
//     public slots:
//         void registerPositionBuffer(PositionBuffer* track) override;
//         void registerReceiver(Receiver* receiver) override;
//     public:
//         void setReceivers(const std::vector<Receiver*>& receivers) override;
//     };
//
// QML calls `network.connectMapToPositionBuffers(map)`; the parameter is a
// QObject*, cast to MapSink with qobject_cast, so the Q_INTERFACES line is
// required. Later tracks and receivers arrive through the same methods for as
// long as the map object lives.

#include <QtPlugin>

#include <vector>

class PositionBuffer;
class Receiver;

class MapSink
{
public:
    virtual ~MapSink() = default;
    // Replaces the map's receiver list (reference-station drawing).
    virtual void setReceivers(const std::vector<Receiver *> &receivers) = 0;
    // Adds a track to draw; a track the map already holds must be ignored.
    virtual void registerPositionBuffer(PositionBuffer *track) = 0;
    // Appends one receiver to the map's receiver list.
    virtual void registerReceiver(Receiver *receiver) = 0;
};

#define MapSink_iid "com.zelvo.monitor.MapSink/1.0"
Q_DECLARE_INTERFACE(MapSink, MapSink_iid)
