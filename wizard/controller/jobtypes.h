#pragma once
// Records of the configuration clients that jobs hand to the controller in
// queued signals: declared as meta types once, for the worker and the
// controller alike.

#include <QMetaType>

#include "networkconfiguration.h"

Q_DECLARE_METATYPE(WifiInfo)
Q_DECLARE_METATYPE(WifiConfiguration)
Q_DECLARE_METATYPE(EthernetInfo)
Q_DECLARE_METATYPE(EthernetConfiguration)
Q_DECLARE_METATYPE(NetworkUnread)
