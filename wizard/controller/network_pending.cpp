// Roles of the controller that are declared for the pages but not built yet:
// each member does nothing (or returns the failure value), so pages written
// against the whole surface load and run. Replaced role by role by
// network_<role>.cpp.

#include "network.h"

#include <QTimer>

#include "tukconfiguration.h"

// ---- antenna information
void Network::get_KORTU_Antenna_Info(int, zelvo_device_t) {}
// The index is ignored, so a negative or too large one needs no bounds check here.
void Network::getAntennaInfo_KORTU(int) {}
// Taking the three structs by value leaves the stored receiver fields as they were, and no
// finished signal goes out from this body.
void Network::emitSignal_GetConnectionInfo(TukStreamInfoWizard, TukStreamInfoWizard, TukStreamInfoWizard) {}
void Network::connected_to_KORTU_for_AntennaInfo() {}
// Nothing is read from the socket here, so bytes that have arrived stay in its buffer.
void Network::read_Response_KORTUModule_for_AntennaInfo() {}
void Network::timeout_KORTU_Antenna_provement()
{
    // A QTimer that is not single-shot fires again after each interval until it is stopped;
    // stopping one that is already idle does no harm.
    m_probeTimer->stop();
}

// ---- network (Wi-Fi, Ethernet)
void Network::getWLANstatus(zelvo_device_t) {}
void Network::getETHstatus(zelvo_device_t) {}
void Network::getScannedWiFis(zelvo_device_t) {}
// The parameters stay unnamed because the body reads none of them, which avoids unused-parameter
// warnings; their types and order must still match the class declaration.
void Network::applyWiFiConfiguration(zelvo_device_t, int, QString, QString, QString, QString, int, QString, int) {}
void Network::applyEthConfiguration(zelvo_device_t, int, QString, QString) {}
void Network::toogle_AP_mode() {}
void Network::emitSignal_GetWiFiConfiguration(WifiInfo, WifiConfiguration) {}
void Network::emitSignal_GetETHConfiguration(EthernetInfo, EthernetConfiguration) {}
void Network::emitSignal_ApplyWiFiConfiguration(bool) {}
void Network::emitSignal_ApplyEthernetConfiguration(bool) {}

// ---- LTE and system status
void Network::get4Gstatus(zelvo_device_t) {}
void Network::get4GConfiguration(zelvo_device_t) {}
// This body sets no busy flag and locks no page controls, so processed_SIM_Settings has nothing to
// undo after it.
void Network::send4GConfig(zelvo_device_t, QString, QString, QString, QString, QString) {}
void Network::restart4G(zelvo_device_t) {}
void Network::getSystemStatus(zelvo_device_t) {}
void Network::emitSignal4GStatusFinished(int, int) {}
void Network::processed_SIM_Settings(bool) {}
void Network::processed_4G_Restart(bool) {}
void Network::emitSignal_CAN_status(QString) {}
void Network::emitSignal_CAN_overview(QString) {}
// Any reading, even NaN, leaves the stored temperature text unchanged.
void Network::emitSignal_Pi_Temp(double) {}
void Network::emitSignal_LTE_Recept(int) {}
void Network::emitSignal_Get_Throttled(int) {}

// ---- CAN
void Network::getCANBusConfiguration() {}
void Network::setCANBusConfiguration(int, bool, bool, int) {}
void Network::getCANSolutionConfiguration() {}
void Network::setCANSolutionConfig_Element(zelvo_CANsolution_msg_t) {}
void Network::unsetCANSolutionConfig_Element(zelvo_CANsolution_msg_t) {}
void Network::setCANSolutionRate(bool) {}
// The result is false for every text, an empty one included, and nothing is stored, so a caller
// takes its failure path.
bool Network::setCANAddressOffset(QString)
{
    return false;
}
// The order is uint, bool, uint, bool, while setCANBusConfiguration takes int, bool, bool, int.
// Numbers and bools convert silently, so values passed on by position would compile and land in
// the wrong places.
void Network::emitSignal_CANBusConfiguration(uint, bool, uint, bool) {}
void Network::emitSignal_CANSolutionConfiguration(qulonglong, uint, uint) {}

// ---- correction, solution, geometry
void Network::getLastRTCMCorrectionStream(zelvo_device_t) {}
void Network::setRtcmPaths(zelvo_device_t, QString, QString, QString, QString) {}
void Network::setTukSolutionSettings(zelvo_device_t, int, bool, QString, bool, bool, bool, bool, QString) {}
void Network::getGeometrieSettings(zelvo_device_t) {}
// Neighbouring parameters share the type QString, so the compiler cannot catch two swapped
// arguments.
void Network::setGeometrieSettings(zelvo_device_t, QString, QString, QString, QString, QString, QString, QString,
                                   QString, QString, QString, QString, QString, QString, QString, QString, QString,
                                   QString, QString, QString, QString, QString, QString, QString, QString, QString,
                                   QString, QString)
{
}

// ---- calibration, updates
void Network::startRTCMCalibonKORTU(int, bool) {}
void Network::stopRTCMCalibonKORTU(QString, bool) {}
void Network::get_Updates_for_KORTUModule(int, zelvo_device_t, QString) {}
// Despite its name, this emits no signal, and the text passed in is dropped.
void Network::emitUpdateOutput(QString) {}
void Network::quit_RTCM_Calib() {}
void Network::emitSignalUpdateFinished() {}
void Network::emitTCPconnectionFailed() {}
