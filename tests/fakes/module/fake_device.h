// A small stateful module behind FakeModule's handler hook.
//
// It keeps what the configuration commands change (navigation mode, recorder
// and datasets, option file, properties with a write cache, network, CAN, LTE,
// role, update channel, status) so that a test can drive a client and read back
// what the device now holds. Failures of single keys are switches here; whole
// operations are scripted on the FakeModule itself.
#pragma once

#include "fake_module.h"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fake {

struct Property {
    std::string value;
    bool discourageChange = false;
};

struct DeviceState {
    // Positioning software
    std::string navigationMode = "UNMANAGED";
    std::string ntripPolicy = "OFF";
    std::string recorderMode = "OFF";
    std::string optionFile = "# module option file\n";
    int configReloads = 0;
    // dataset name -> stream name -> bytes
    std::map<std::string, std::map<std::string, std::string>> datasets;
    int datasetCounter = 0;
    // What the streams of a new dataset hold, by stream name; a stream not
    // listed holds the text "<stream> of <dataset>".
    std::map<std::string, std::string> recordedStreams;

    // Properties by (name, index): committed values, pending writes, reset defaults
    std::map<std::pair<std::string, int>, Property> properties;
    std::map<std::pair<std::string, int>, std::string> writeCache;
    std::map<std::pair<std::string, int>, Property> defaults;
    int flushes = 0;

    // Network: interface ("WIFI", "ETH") -> key -> value
    std::map<std::string, std::map<std::string, std::string>> network;
    std::string scanReply = "70;home\n55;office\n";
    int applies = 0;
    // After an apply or a role install, this many pings go unanswered.
    int silentPingsAfterChange = 0;
    int silentPingsLeft = 0;

    // CAN
    std::map<std::string, std::string> can;
    std::string canStatus = "OK";
    std::string canOverview = "ALL OK";

    // LTE
    std::map<std::string, std::string> lte;
    std::string lteState = "CONNECTED";
    std::string lteReception = "23";
    int lteRestarts = 0;

    // System
    std::string role = "KORTU_WIZARD";
    // Replies of "version" by "-component" (the streaming form asks for none:
    // key ""); a component not listed answers "1.2.3".
    std::map<std::string, std::string> versions;
    std::string updateChannel;
    std::string throttled = "0";
    std::string temperature = "48.3";
    std::vector<std::string> restarts;  // the modes received
    std::vector<std::string> updateOutput{"Downloading\n", "Installing\n", "Done\n"};
    std::string sideloaded;  // bytes of the last side-loaded update
    int updates = 0;
    // After an update or a side-load, this many pings go unanswered (the
    // device restarts its services).
    int silentPingsAfterUpdate = 0;

    // Console output of the positioning software sent by "Navigation.attach"
    std::vector<std::string> attachOutput{"TUK started\n", "epoch 1\n"};
    int attachPauseMs = 0;  // > 0: pause before ending the attach command
};

class FakeDevice {
public:
    FakeDevice();

    // The reply for one request; plug in with module.setHandler(device.handler()).
    Reply handle(const Request& request);
    Handler handler();

    DeviceState state() const;
    template <typename F>
    void modify(F f)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        f(m_state);
    }

    // Any command that reads, writes or resets this key (or property) fails.
    void failKey(const std::string& key);
    // Reads of this key (or property) succeed with exactly this reply text.
    void replyForKey(const std::string& key, const std::string& message);
    // Writes of this key (or property) are refused ("KEY is locked by the
    // device"); reads still answer.
    void refuseWrite(const std::string& key);
    // The first `taken` writes of this setting are stored, every later one is
    // refused as refuseWrite does (a key that takes a new value but not the
    // old one back).
    void refuseWriteAfter(const std::string& key, int taken);
    // Writes of this key (or property) are refused in `words`, said on the
    // error stream and as the failure. In them "{value}" stands for the value
    // written, "{user}" and "{password}" for its parts when it is a
    // "user:password@host..." path: a device that repeats what it was given.
    void refuseWriteSaying(const std::string& key, const std::string& words);
    // Every property write taken is echoed as a device that repeats what it
    // is given: "set KEY = VALUE (was OLD)" on the output, cut inside VALUE
    // into two events a pause apart, and "dropped OLD" on the error text.
    void echoWrites(bool on);
    // Every request of this operation fails ("injected failure for " + operation).
    void failCommand(const std::string& operation);
    // Reads of any property at this index fail (one receiver's stream record).
    void failPropertyIndex(int index);
    // Clears the key, command and property-index switches.
    void clearKeySwitches();

    // The device as a reference station: role "RTCM", navigation mode
    // "RTCM_NTRIP", the correction policy on.
    void makeStation();

    // Property helpers (committed values).
    void setProperty(const std::string& name, int index, const std::string& value, bool discourage = false);
    Property property(const std::string& name, int index = 0) const;
    bool hasPendingWrites() const;

private:
    Reply navigation(const Request& r);
    Reply record(const Request& r);
    Reply properties(const Request& r);
    Reply network(const Request& r);
    Reply canBus(const Request& r);
    Reply lte(const Request& r);
    Reply system(const Request& r);
    bool switched(const std::string& key, Reply& reply) const;
    // A switched failure or a refused write of `key` with the value of `r`.
    bool writeSwitched(const std::string& key, const Request& r, Reply& reply) const;

    // The key stores behind "-get" and "-set" (network interface, CAN).
    using KeyStore = std::map<std::string, std::string>;
    // A switched failure, else a fixed reply text, when the test set one for `key`.
    bool preset(const std::string& key, Reply& reply) const;
    Reply readKey(const KeyStore& store, const std::string& key) const;
    // Stores the request's "-value"; false with `refusal` set when the key is
    // switched, unknown or the value is missing.
    bool writeKey(KeyStore& store, const std::string& key, const Request& r, Reply& refusal);

    mutable std::mutex m_mutex;
    DeviceState m_state;
    std::set<std::string> m_failing;
    std::set<std::string> m_refusing;
    std::map<std::string, int> m_takenBeforeRefusal;
    std::map<std::string, std::string> m_refusalWords;
    bool m_echoWrites = false;
    std::set<std::string> m_failingCommands;
    std::set<int> m_failingIndexes;
    std::map<std::string, std::string> m_replies;
};

}  // namespace fake
