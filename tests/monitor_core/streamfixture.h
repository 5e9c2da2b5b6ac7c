#pragma once
// Small helpers shared by the monitor-core tests: a model with one decoder
// whose diagnostic lines are collected instead of printed.
#include <QStringList>

#include "solution_stream.h"
#include "solutionmodel.h"
#include "ubxdecoder.h"

struct StreamFixture {
    SolutionModel model;
    UbxDecoder decoder{&model};
    QStringList lines;

    StreamFixture()
    {
        decoder.setDiagnosticSink([this](const QString& line) { lines.append(line); });
    }
    void feed(const QByteArray& bytes) { decoder.feed(bytes); }
};

// A minimal valid E0 epoch: source 0, epoch (2200, tow), bit 0 as asked.
inline solstream::SolutionEpoch simpleEpoch(double tow, quint16 status = 0, quint8 systemId = 0)
{
    solstream::SolutionEpoch e;
    e.systemId = systemId;
    e.status = status;
    e.epoch = {2200, tow};
    e.startTime = {2200, 100.0};
    e.latitude = 48.0;
    e.longitude = 11.0;
    e.height = 500.0;
    for (int i = 0; i < 3; ++i) {
        e.velocity[i] = i + 1.0;
        e.velocitySd[i] = 0.1;
        e.euler[i] = 10.0 * (i + 1);
        e.eulerSd[i] = 0.5;
    }
    return e;
}
