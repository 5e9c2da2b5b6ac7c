// Start and stop of the positioning software and the jobs' result slots.

#include "network.h"

void Network::send_ConfigFileToKORTU(zelvo_device_t) {}
void Network::start_Zelvo_TUKSoftware_OnKORTU(int, bool, bool, bool, bool, bool, bool) {}
int Network::stop_Zelvo_TUKSoftware_OnKORTU(bool, bool, bool, QString, bool, bool, int)
{
    return 1;
}
void Network::attachedOutputTUK(QString) {}
void Network::gotdatasetName(QString) {}
void Network::gotSuccessStartTUK(bool) {}
void Network::slotSendPercentageRawExchange(double) {}
void Network::slotRawExchangeFinished(bool) {}
