#pragma once
#include <QPointF>
#include <QString>

#include <memory>
#include <vector>

#include "fakeStaticMapServer.h"
#include "map.h"
#include "positionBuffer.h"

// A map of 540 x 540 pixels that fetches its imagery from a fake service on loopback.
struct MapFixture {
    FakeStaticMapServer server;
    std::unique_ptr<Map> map;
    std::vector<std::unique_ptr<PositionBuffer>> tracks;

    explicit MapFixture(FakeStaticMapServer::Reply reply = FakeStaticMapServer::Reply::Good, int width = 540,
                        int height = 540)
    {
        server.setReply(reply);
        server.listen();
        map = std::make_unique<Map>();
        map->setBaseUrl(server.baseUrl());
        map->setApiKey(QStringLiteral("test-key"));
        map->setSize(QSizeF(width, height));
    }

    PositionBuffer *addTrack(const QString &name, const QColor &color, bool tracked = false,
                             bool matched = false, qint8 drawOrder = 5, const double *heading = nullptr)
    {
        tracks.push_back(std::make_unique<PositionBuffer>());
        PositionBuffer *track = tracks.back().get();
        track->setUpBuffer(nullptr, name, heading);
        track->setMapSettings(color, true, heading != nullptr, tracked, matched, drawOrder);
        return track;
    }

    // Latitude/longitude of a pixel of the current view.
    QPointF at(double x, double y) const { return map->pixelToLatLon(QPointF(x, y)); }

    // Waits until no image request is pending or in flight.
    bool settled() const { return !map->downloadPending() && !map->downloadInFlight(); }
};
