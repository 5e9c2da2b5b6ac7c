#pragma once
#include <QtGlobal>

// The plotted quantities, one bit each; the name tables are indexed by the
// bit's base-2 logarithm (Globals::nameIndex).
enum class Parameter : quint32 {
    None = 0,
    AbsolutePosition = 0x1,
    ReceiverClockError = 0x2,
    Baseline = 0x4,
    Velocity = 0x8,
    Acceleration = 0x10,
    AccelerationBias = 0x20,
    EulerAngles = 0x40,
    AngularRate = 0x80,
    GyroscopeBias = 0x100,
    TroposphericZenithDelay = 0x200,
    Accuracy = 0x400,
    BarometerHeight = 0x800,
    BarometerHeightFiltered = 0x1000,
    BarometerBias = 0x2000,
    RoundsPerMinuteLeft = 0x4000,
    RoundsPerMinuteRight = 0x8000,
    VelocityOdometry = 0x10000,
    ProcessingTimePerSecond = 0x20000,
    Ambiguities = 0x40000,
    PhaseMultipath = 0x80000,
    PhaseResiduals = 0x100000,
    CodeMultipath = 0x200000,
    CodeResiduals = 0x400000,
    DopplerResiduals = 0x800000,
};

constexpr quint32 toBits(Parameter p) { return static_cast<quint32>(p); }

// Per-satellite quantities are the bits above Processing Time per Second.
constexpr bool isSatDepend(Parameter p) { return toBits(p) > 0x20001u; }

constexpr bool isBaroParameter(Parameter p)
{
    return p == Parameter::BarometerHeight || p == Parameter::BarometerHeightFiltered ||
           p == Parameter::BarometerBias;
}
constexpr bool isOdoParameter(Parameter p)
{
    return p == Parameter::RoundsPerMinuteLeft || p == Parameter::RoundsPerMinuteRight ||
           p == Parameter::VelocityOdometry;
}
