#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "fileio.h"
#include "optionfile.h"

// Shared by the FileIO tests: a fresh documents folder per test function, the
// golden files, and calls of the writers from value records.
namespace support {

QString documents();
// Removes and recreates the documents folder (empty).
void resetDocuments();
QString dataFolder();
QString optionFile();
QString ipTable();

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& data);
// Mode bits of a file (e.g. 0600).
int modeOf(const QString& path);

QByteArray golden(const QString& name, const QString& stamp = QString());

QDateTime fixedTime();  // 31 January 2024, 09:45
constexpr const char* kFixedStamp = "20240131_0945";

// A FileIO with a fixed clock and a probe that answers `probe`.
void prepare(FileIO& io, ModuleProbeResult probe = ModuleProbeResult::Answered, int* probeCalls = nullptr);

QString saveLive(FileIO& io, const OptionFile::Live& v);
QString savePostProc(FileIO& io, const OptionFile::PostProc& v);
QString saveCalibration(FileIO& io, const OptionFile::Calibration& v);

// The value sets behind the golden files.
OptionFile::Live liveOneAntenna();
OptionFile::Live liveThreeAntennasCan();
OptionFile::Live liveTwoAntennasOut2();
OptionFile::PostProc postTwoAntennas();
OptionFile::PostProc postThreeAntennasCan();

// Copies a stub script from tests/fakes/stubs to `target`, executable.
bool installStub(const QString& stub, const QString& target);

}  // namespace support
