#pragma once

#include <string>

// Software parts whose version the device reports; the enumerator name is the wire text.
enum Component {
    MAINTENANCE_TOOL = 0,
    DRIVER = 1,
    FIRMWARE = 2,
    TUK_1D_RTCM = 3,
    TUK_2D_RTCM = 4,
    TUK_3D_RTCM = 5,
    TUK_1D_UBX = 6,
    TUK_2D_UBX = 7,
    TUK_3D_UBX = 8
};

// The wire text of a component; empty for any other value.
inline std::string componentName(Component component)
{
    switch (component) {
    case MAINTENANCE_TOOL: return "MAINTENANCE_TOOL";
    case DRIVER: return "DRIVER";
    case FIRMWARE: return "FIRMWARE";
    case TUK_1D_RTCM: return "TUK_1D_RTCM";
    case TUK_2D_RTCM: return "TUK_2D_RTCM";
    case TUK_3D_RTCM: return "TUK_3D_RTCM";
    case TUK_1D_UBX: return "TUK_1D_UBX";
    case TUK_2D_UBX: return "TUK_2D_UBX";
    case TUK_3D_UBX: return "TUK_3D_UBX";
    }
    return std::string();
}
