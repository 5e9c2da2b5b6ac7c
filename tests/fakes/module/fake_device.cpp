/*
 * Answers command requests from an in-memory device state, so that commands which change something
 * are visible to the commands that read it later. A request enters through handle, which takes the
 * mutex, checks for a failing operation and passes control by name prefix to one handler per
 * command group. Those handlers consult the per-key switches before they touch m_state, so an
 * injected failure leaves the stored value as it was. Tests set switches and state through the
 * public methods, which take the same mutex. The constructor seeds the keys and properties first,
 * because a command naming an unknown one is refused.
 */
#include "fake_device.h"

#include <cstdlib>

namespace fake {

namespace {

// Navigation.setMode accepts exactly these spellings, compared with case; other text fails and
// leaves the current mode in place.
const char* const kNavigationModes[] = {"UNMANAGED",   "WIZARD_COM_SERVICE", "TUK_1D_RTCM", "TUK_2D_RTCM",
                                        "TUK_3D_RTCM", "TUK_1D_UBX",         "TUK_2D_UBX",  "TUK_3D_UBX",
                                        "RTCM_NTRIP",  "RTCM_MOSAIC"};
// Each new dataset gets one entry per name here. The "ARCHIVE" stream is added separately in
// record because its default text is built differently.
const char* const kDatasetStreams[] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx", "LOGvrs.osr",
                                       "LOGcan.ubx",    "TUK_solution.bin"};

bool isOneOf(const std::string& s, std::initializer_list<const char*> list)
{
    for (const char* l : list)
        if (s == l)
            return true;
    return false;
}

// The device answers numbers the way its own software prints them.
std::string intText(int v) { return std::to_string(v); }

// `words` with "{value}", "{user}" and "{password}" replaced from `value`; the
// user ends at the first ":" of the part before the last "@".
std::string refusalWords(const std::string& words, const std::string& value)
{
    // The last "@" ends the credentials, so a password may itself contain "@": "bob:p@w@host"
    // gives user "bob" and password "p@w". Without an "@" both parts are empty, and only "{value}"
    // yields text.
    const std::size_t at = value.rfind('@');
    const std::string credentials = at == std::string::npos ? std::string() : value.substr(0, at);
    const std::size_t colon = credentials.find(':');
    // With no colon the position is npos, so substr takes all the credentials as the user and the
    // password stays empty.
    const std::string user = credentials.substr(0, colon);
    const std::string password = colon == std::string::npos ? std::string() : credentials.substr(colon + 1);
    std::string out;
    // Only the template is scanned, never the text already put into the output, so a written value
    // that happens to contain "{user}" comes out literally. For the value "bob:pw@host", the words
    // "bad {user}/{password}" become "bad bob/pw".
    for (std::size_t i = 0; i < words.size();) {
        bool replaced = false;
        for (const auto& field : {std::make_pair("{value}", &value), std::make_pair("{user}", &user),
                                  std::make_pair("{password}", &password)}) {
            const std::string name = field.first;
            // compare clamps the length at the end of the words, so a cut-off placeholder such as
            // "{us" simply fails to match and is copied character by character.
            if (words.compare(i, name.size(), name) == 0) {
                out += *field.second;
                i += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += words[i++];
    }
    return out;
}

}  // namespace

FakeDevice::FakeDevice()
{
    // Each seed goes into both maps: properties holds the value in force, defaults the one that
    // "-reset" brings back. Seeding only the first would make a reset produce an empty property.
    auto def = [this](const std::string& name, int index, const std::string& value, bool discourage = false) {
        m_state.defaults[{name, index}] = Property{value, discourage};
        m_state.properties[{name, index}] = Property{value, discourage};
    };
    def("ntripConfig", 0, "");
    // Here the number is part of the name and the index stays 0: "configHistory2" is found at
    // index 0, not as "configHistory" at index 2.
    for (int i = 0; i < 3; ++i)
        def("configHistory" + intText(i), 0, "");
    def("Navigation.tuk.outputMode", 0, "1");
    def("Navigation.tuk.lowLatency", 0, "false");
    def("Navigation.tuk.rate", 0, "5");
    def("Navigation.tuk.odo.can", 0, "false");
    def("Navigation.tuk.odo.usb", 0, "false");
    def("Navigation.tuk.upLim", 0, "false");
    def("Navigation.tuk.headVel", 0, "false");
    def("Navigation.tuk.customerCode", 0, "0", true);
    for (const char* m : {"rcv1", "rcv2", "rcv3", "imu", "lps", "cam", "lidar", "odoF", "odoR"})
        for (const char* a : {"x", "y", "z"})
            def(std::string("Navigation.tuk.") + m + ".posBody." + a, 0, "0");
    def("Navigation.tuk.inputTimeout", 0, "10");
    def("Navigation.tuk.inputRetries", 0, "3");
    def("externalConfig", 0, "false");
    // These properties exist at indexes 1 to 3 only; index 0 is unknown for them. For s = 2 the
    // values include tukId "1", designator "rcv2", type "aux" and satellitesVisible "22".
    for (int s = 1; s <= 3; ++s) {
        def("tukId", s, intText(s - 1));
        def("designator", s, "rcv" + intText(s));
        def("serialNumber", s, "SN-000" + intText(s));
        def("stream", s, "/dev/ttyRCV" + intText(s));
        def("format", s, "UBX");
        def("type", s, s == 1 ? "rover" : "aux");
        def("dataReceived", s, "true");
        def("antennaStatus", s, "OK");
        def("satellitesVisible", s, intText(20 + s));
        def("antennaPos", s, s == 1 ? "front" : "rear");
    }

    // The interface entries made here and for "ETH" are the only ones the constructor creates, and
    // network looks names up without adding any. A key must be listed to be writable, as writeKey
    // never creates one.
    auto& wifi = m_state.network["WIFI"];
    wifi = {{"current.ssid", "home"},      {"current.address", "192.168.1.20"},
            {"current.netmask", "255.255.255.0"}, {"current.quality", "70"},
            {"current.profile", "CLI_DHCP"}, {"static.address", "192.168.42.1"},
            {"static.netmask", "255.255.255.0"}, {"ap.ssid", "KORTU"},
            {"ap.psk", "ap-secret"},          {"profile", "AP_STATIC"}};
    // The ten client slots start empty but present, so that slots 0 to 9 can be written and slot
    // 10 is refused as unknown.
    for (int i = 0; i < 10; ++i) {
        wifi["client.ssid" + intText(i)] = "";
        wifi["client.psk" + intText(i)] = "";
    }
    m_state.network["ETH"] = {{"current.address", "10.0.0.5"},
                              {"current.netmask", "255.0.0.0"},
                              {"current.linkLocalAddress", "169.254.1.2"},
                              {"current.profile", "DHCP"},
                              {"static.address", "192.168.77.1"},
                              {"static.netmask", "255.255.255.0"},
                              {"profile", "DHCP"}};
    m_state.can = {{"rateLimit", "10"},         {"addressOffset", "0x00000100"},
                   {"solutionMask", "0x0000000000000005"}, {"busSpeed", "500000"},
                   {"termination", "off"},      {"operatingMode", "0"},
                   {"outputEnable", "off"},     {"idMask", "0x0000000000000000"},
                   {"idTag", "0x0000000000000000"}};
    // LTE.config.read fails for a key that is absent, so all five are present before the first
    // LTE.config arrives; three of them are merely empty.
    m_state.lte = {{"apn", "internet"}, {"dial", "*99#"}, {"user", ""}, {"isppw", ""}, {"pin", ""}};
}

// The returned callable holds a plain pointer to this object, so the device must outlive whatever
// keeps the handler.
Handler FakeDevice::handler()
{
    return [this](const Request& r) { return handle(r); };
}

// Returns a copy made under the lock: a consistent snapshot that does not follow later requests,
// so a test must call it again after each step.
DeviceState FakeDevice::state() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

// Switches are looked up by key text alone, with no interface or index. Failing "static.address"
// therefore hits both "WIFI" and "ETH", and failing a property name hits it at each index.
void FakeDevice::failKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing.insert(key);
}

void FakeDevice::replyForKey(const std::string& key, const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[key] = message;
}

void FakeDevice::refuseWrite(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusing.insert(key);
}

// Calling this again for the same key restarts its count. The count is used up in writeKey, which
// serves the network and CAN keys.
void FakeDevice::refuseWriteAfter(const std::string& key, int taken)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_takenBeforeRefusal[key] = taken;
}

void FakeDevice::refuseWriteSaying(const std::string& key, const std::string& words)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_refusalWords[key] = words;
}

void FakeDevice::echoWrites(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echoWrites = on;
}

void FakeDevice::failCommand(const std::string& operation)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failingCommands.insert(operation);
}

void FakeDevice::failPropertyIndex(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failingIndexes.insert(index);
}

// Only the switches are reset. Values already stored, pending property writes and the counters in
// m_state stay, so a test can lift a failure and go on from the same device state.
void FakeDevice::clearKeySwitches()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failing.clear();
    m_refusing.clear();
    m_takenBeforeRefusal.clear();
    m_refusalWords.clear();
    m_echoWrites = false;
    m_replies.clear();
    m_failingCommands.clear();
    m_failingIndexes.clear();
}

void FakeDevice::makeStation()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.role = "RTCM";
    m_state.navigationMode = "RTCM_NTRIP";
    m_state.ntripPolicy = "AUTO";
}

// Goes straight to the committed values, past the write cache, and creates the property if it is
// new. The reset default is untouched, and a write still pending for the same name and index
// replaces this value at the next "-flush".
void FakeDevice::setProperty(const std::string& name, int index, const std::string& value, bool discourage)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.properties[{name, index}] = Property{value, discourage};
}

// Looks up with find, so asking for an unknown property gives an empty one without creating it; a
// pending write does not show here until it is flushed.
Property FakeDevice::property(const std::string& name, int index) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_state.properties.find({name, index});
    return it == m_state.properties.end() ? Property{} : it->second;
}

bool FakeDevice::hasPendingWrites() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_state.writeCache.empty();
}

// Like the other private helpers, this runs with m_mutex already held by handle. The mutex is not
// recursive, so none of them may call a public method that locks.
bool FakeDevice::switched(const std::string& key, Reply& reply) const
{
    if (m_failing.count(key)) {
        reply = Reply::fail("injected failure for " + key);
        return true;
    }
    return false;
}

// The order sets precedence when several switches name one key: an injected failure wins over a
// plain refusal, and that wins over a refusal in given words. reply is filled only when the result
// is true.
bool FakeDevice::writeSwitched(const std::string& key, const Request& r, Reply& reply) const
{
    if (switched(key, reply))
        return true;
    if (m_refusing.count(key)) {
        reply = Reply::fail(key + " is locked by the device");
        return true;
    }
    auto words = m_refusalWords.find(key);
    if (words != m_refusalWords.end()) {
        const std::string said = refusalWords(words->second, r.option("-value"));
        reply = Reply().add(Event::err(said + "\n")).add(Event::failure(said));
        return true;
    }
    return false;
}

// A failure switch outranks a fixed reply for the same key. On false, reply is untouched and the
// caller goes on to the stored value.
bool FakeDevice::preset(const std::string& key, Reply& reply) const
{
    if (switched(key, reply))
        return true;
    auto over = m_replies.find(key);
    if (over == m_replies.end())
        return false;
    reply = Reply::ok(over->second);
    return true;
}

Reply FakeDevice::readKey(const KeyStore& store, const std::string& key) const
{
    Reply reply;
    // Checked before the lookup, so a fixed reply also answers for a key the store does not hold.
    if (preset(key, reply))
        return reply;
    auto it = store.find(key);
    return it == store.end() ? Reply::fail("unknown key " + key) : Reply::ok(it->second);
}

// Nothing is stored unless every check passes, and refusal is set whenever the result is false.
bool FakeDevice::writeKey(KeyStore& store, const std::string& key, const Request& r, Reply& refusal)
{
    if (writeSwitched(key, r, refusal))
        return false;
    auto taken = m_takenBeforeRefusal.find(key);
    // The test sees the count before the decrement. With taken = 1, the first write sees 1, leaves
    // 0 and goes on; the second sees 0 and is refused. Writes already turned away by writeSwitched
    // do not use up the count.
    if (taken != m_takenBeforeRefusal.end() && taken->second-- <= 0) {
        // Puts the count back to 0 after the decrement took it to -1, so repeated refusals cannot
        // run it down further.
        taken->second = 0;
        refusal = Reply::fail(key + " is locked by the device");
        return false;
    }
    if (!store.count(key) || !r.hasOption("-value")) {
        refusal = Reply::fail("cannot set " + key);
        return false;
    }
    store[key] = r.option("-value");
    return true;
}

Reply FakeDevice::handle(const Request& r)
{
    // Held for the whole request, so a command's checks and changes are one step for other
    // threads, and a test calling state never sees half of one.
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::string op = r.operation();
    // Compares the full operation name before any dispatch, so a failing command changes nothing
    // and its counters do not move.
    if (m_failingCommands.count(op))
        return Reply::fail("injected failure for " + op);
    // Must come before the general "Navigation." test, which also matches this prefix and would
    // send property commands to navigation, where they end as unknown.
    if (op.rfind("Navigation.TUK.properties", 0) == 0)
        return properties(r);
    if (op.rfind("Navigation.", 0) == 0)
        return navigation(r);
    if (op.rfind("Record.", 0) == 0)
        return record(r);
    if (op.rfind("Network.", 0) == 0)
        return network(r);
    if (op.rfind("CAN.", 0) == 0)
        return canBus(r);
    if (op.rfind("LTE.", 0) == 0)
        return lte(r);
    // Takes names without one of the prefixes above, such as "SYS.ping" or "version", and reports
    // the unknown ones itself.
    return system(r);
}

Reply FakeDevice::navigation(const Request& r)
{
    const std::string op = r.operation();
    if (op == "Navigation.getMode")
        return Reply::ok(m_state.navigationMode);
    if (op == "Navigation.setMode") {
        const std::string mode = r.option("-mode");
        for (const char* m : kNavigationModes)
            if (mode == m) {
                m_state.navigationMode = mode;
                return Reply::ok(mode);
            }
        return Reply::fail("unknown navigation mode " + mode);
    }
    if (op == "Navigation.configNtripPolicy") {
        const std::string p = r.option("-set");
        if (!isOneOf(p, {"AUTO", "OFF"}))
            return Reply::fail("unknown policy " + p);
        m_state.ntripPolicy = p;
        return Reply::ok(p);
    }
    if (op == "Navigation.TUK.config.set") {
        auto it = r.uploads.find("-rfile");
        // A missing upload and one whose checksum does not match are refused alike, and the option
        // file stored before stays in place.
        if (it == r.uploads.end() || !it->second.crcMatches())
            return Reply::fail("option file missing or damaged");
        m_state.optionFile = it->second.bytes;
        return Reply::ok("config stored");
    }
    if (op == "Navigation.TUK.config.get")
        return Reply().add(Event::file("outfile", m_state.optionFile)).add(Event::success("config sent"));
    if (op == "Navigation.TUK.config.reload") {
        // A reload leaves the stored file alone; the counter is how a test sees that the client
        // asked for it.
        ++m_state.configReloads;
        return Reply::ok("reloaded");
    }
    if (op == "Navigation.RTCM.calibrate") {
        Reply reply;
        reply.add(Event::out("calibrating " + r.option("-epochs") + " epochs\n"));
        reply.add(Event::err("noise " + r.option("-noise") + "\n"));
        reply.add(Event::success("calibrated"));
        return reply;
    }
    if (op == "Navigation.attach") {
        Reply reply;
        for (const auto& line : m_state.attachOutput)
            reply.add(Event::out(line));
        // The pause comes after the console lines and before the success event, so a client has
        // the output in hand while the command is still open.
        if (m_state.attachPauseMs > 0)
            reply.add(Event::pause(m_state.attachPauseMs));
        reply.add(Event::success("detached"));
        return reply;
    }
    return Reply::fail("unknown command " + op);
}

Reply FakeDevice::record(const Request& r)
{
    const std::string op = r.operation();
    if (op == "Record.setMode") {
        const std::string mode = r.option("-mode");
        if (!isOneOf(mode, {"OFF", "RAW", "SOLUTION", "ALL"}))
            return Reply::fail("unknown recorder mode " + mode);
        m_state.recorderMode = mode;
        // Stopping makes no dataset and answers with empty text. Each other accepted mode starts a
        // new dataset, even when that mode was already set, and answers with its name.
        if (mode == "OFF")
            return Reply::ok("");
        // The counter is raised first, so the first name is "dataset_1". It never goes down, so a
        // name is not used again after a delete.
        const std::string name = "dataset_" + intText(++m_state.datasetCounter);
        auto& streams = m_state.datasets[name];
        for (const char* s : kDatasetStreams) {
            // Bytes supplied by the test win over the generated text, which for the first dataset
            // reads like "LOGcan.ubx of dataset_1".
            auto given = m_state.recordedStreams.find(s);
            streams[s] = given != m_state.recordedStreams.end() ? given->second : std::string(s) + " of " + name;
        }
        auto archive = m_state.recordedStreams.find("ARCHIVE");
        streams["ARCHIVE"] = archive != m_state.recordedStreams.end() ? archive->second : "archive of " + name;
        return Reply::ok(name);
    }
    if (op == "Record.getMode")
        return Reply::ok(m_state.recorderMode);
    if (op == "Record.listDatasets") {
        std::string text;
        // The map is ordered by text, so from ten datasets on "dataset_10" is listed before
        // "dataset_2"; the list is not in order of recording.
        for (const auto& d : m_state.datasets)
            text += d.first + "\n";
        return Reply::ok(text);
    }
    if (op == "Record.deleteDataset")
        return m_state.datasets.erase(r.option("-name")) ? Reply::ok("deleted")
                                                          : Reply::fail("no such dataset");
    if (op == "Record.extractStream") {
        auto d = m_state.datasets.find(r.option("-name"));
        if (d == m_state.datasets.end())
            return Reply::fail("no such dataset");
        auto s = d->second.find(r.option("-stream"));
        if (s == d->second.end())
            return Reply::fail("no such stream");
        return Reply().add(Event::file("outStream", s->second, 7)).add(Event::success("extracted"));
    }
    return Reply::fail("unknown command " + op);
}

// Writes take two steps: "-set" puts the value in writeCache, and "-flush" moves it to the
// committed values that "-get" reads. "-reset" changes the committed value directly.
Reply FakeDevice::properties(const Request& r)
{
    Reply reply;
    // Builds "name;index;discourage;value", for example "Navigation.tuk.rate;0;false;5". The
    // operator[] would create a missing property, so this is called only after the existence check
    // below.
    auto answer = [&](const std::string& name, int index) {
        const Property& p = m_state.properties[{name, index}];
        return Reply::ok(name + ";" + intText(index) + ";" + (p.discourageChange ? "true" : "false") + ";" +
                         p.value);
    };
    // Takes precedence over the other options. Only the value is replaced, so the discourageChange
    // mark survives, and a flush with nothing pending still counts and succeeds.
    if (r.hasOption("-flush")) {
        for (const auto& w : m_state.writeCache)
            m_state.properties[w.first].value = w.second;
        m_state.writeCache.clear();
        ++m_state.flushes;
        return Reply::ok("flushed");
    }
    const std::string indexText = r.option("-index", "0");
    const int index = std::atoi(indexText.c_str());
    // The order decides when a request carries several verbs: "-get" is served before "-set", and
    // "-set" before "-reset". The first one present ends the request.
    for (const char* verb : {"-get", "-set", "-reset"}) {
        if (!r.hasOption(verb))
            continue;
        const std::string name = r.option(verb);
        if (switched(name, reply))
            return reply;
        const auto key = std::make_pair(name, index);
        // Applies to all three verbs, so a failing index blocks sets and resets as well as reads,
        // whatever the property name.
        if (m_failingIndexes.count(index))
            return Reply::fail("injected failure for index " + indexText);
        if (!m_state.properties.count(key))
            return Reply::fail("unknown property " + name + " index " + indexText);
        if (std::string(verb) == "-get") {
            // Reached only for a property that exists at this index; a fixed reply does not make
            // an unknown one readable, unlike in readKey.
            auto it = m_replies.find(name);
            return it != m_replies.end() ? Reply::ok(it->second) : answer(name, index);
        }
        if (std::string(verb) == "-set") {
            // The failure switch was already ruled out above, so only the two kinds of refusal can
            // stop the write here.
            if (writeSwitched(name, r, reply))
                return reply;
            if (!r.hasOption("-value"))
                return Reply::fail("missing value");
            const std::string value = r.option("-value");
            m_state.writeCache[key] = value;
            if (!m_echoWrites)
                return Reply::ok("cached");
            // The committed value, not an earlier pending one: two sets in a row without a flush
            // both report the same old value.
            const std::string was = m_state.properties[key].value;
            // For "abcde" half is 2, so the first event ends in "ab" and the one after the pause
            // starts with "cde". A one-character value falls wholly into the second event.
            const std::size_t half = value.size() / 2;
            return Reply()
                .add(Event::out("set " + name + " = " + value.substr(0, half)))
                .add(Event::pause(60))
                .add(Event::out(value.substr(half) + " (was " + was + ")\n"))
                .add(Event::err("dropped " + was + "\n"))
                .add(Event::success("cached"));
        }
        auto d = m_state.defaults.find(key);
        // A property added through setProperty without a seeded default becomes empty but stays
        // known, so later commands on it still work.
        m_state.properties[key] = d != m_state.defaults.end() ? d->second : Property{};
        auto it = m_replies.find(name);
        return it != m_replies.end() ? Reply::ok(it->second) : answer(name, index);
    }
    return Reply::fail("bad property command");
}

Reply FakeDevice::network(const Request& r)
{
    const std::string op = r.operation();
    if (op == "Network.config.apply") {
        ++m_state.applies;
        // The values were already stored by the earlier "-set" requests; applying only counts and
        // starts the silent period. A count left from a previous change is replaced, not added to.
        m_state.silentPingsLeft = m_state.silentPingsAfterChange;
        return Reply::ok("applied");
    }
    if (op == "Network.wifi.scan")
        return Reply::ok(m_state.scanReply);
    if (op != "Network.config")
        return Reply::fail("unknown command " + op);
    auto iface = m_state.network.find(r.option("-interface"));
    if (iface == m_state.network.end())
        return Reply::fail("unknown interface");
    if (r.hasOption("-get"))
        return readKey(iface->second, r.option("-get"));
    if (r.hasOption("-set")) {
        const std::string key = r.option("-set");
        Reply reply;
        if (!writeKey(iface->second, key, r, reply))
            return reply;
        // The service echoes what it stored, secrets included.
        return Reply().add(Event::out("set " + key + " = " + r.option("-value") + "\n")).add(Event::success(""));
    }
    return Reply::fail("bad network command");
}

Reply FakeDevice::canBus(const Request& r)
{
    const std::string op = r.operation();
    if (op == "CAN.getStatus")
        return Reply::ok(r.option("-item") == "ALL" ? m_state.canOverview : m_state.canStatus);
    // Only this operation reaches the CAN key store; the status texts above are separate fields
    // that no CAN command here changes.
    if (op != "CAN.config.solution")
        return Reply::fail("unknown command " + op);
    if (r.hasOption("-get"))
        return readKey(m_state.can, r.option("-get"));
    if (r.hasOption("-set")) {
        Reply refusal;
        return writeKey(m_state.can, r.option("-set"), r, refusal) ? Reply::ok("") : refusal;
    }
    return Reply::fail("bad CAN command");
}

Reply FakeDevice::lte(const Request& r)
{
    const std::string op = r.operation();
    Reply reply;
    if (op == "LTE.service.state")
        return Reply::ok(m_state.lteState);
    if (op == "LTE.service.reception")
        return Reply::ok(m_state.lteReception);
    if (op == "LTE.restart") {
        ++m_state.lteRestarts;
        return Reply::ok("restarting");
    }
    if (op == "LTE.config.read") {
        const std::string key = r.option("-get");
        // Failure and fixed reply come first, as in readKey. The stored-value answer is built here
        // because it also prints a "KEY is VALUE" line on the output.
        if (preset(key, reply))
            return reply;
        auto it = m_state.lte.find(key);
        if (it == m_state.lte.end())
            return Reply::fail("unknown key " + key);
        return Reply().add(Event::out(key + " is " + it->second + "\n")).add(Event::success(it->second));
    }
    if (op == "LTE.config") {
        // All five options are checked before the second loop stores the first one, so an
        // incomplete request leaves the old settings whole.
        for (const char* k : {"apn", "dial", "user", "isppw", "pin"})
            if (!r.hasOption(std::string("-") + k))
                return Reply::fail(std::string("missing ") + k);
        std::string echo = "LTE configured:";
        // The list order fixes the order in the echo, which begins "LTE configured: apn=...
        // dial=...".
        for (const char* k : {"apn", "dial", "user", "isppw", "pin"}) {
            m_state.lte[k] = r.option(std::string("-") + k);
            echo += std::string(" ") + k + "=" + m_state.lte[k];
        }
        return Reply().add(Event::out(echo + "\n")).add(Event::success(""));
    }
    return Reply::fail("unknown command " + op);
}

Reply FakeDevice::system(const Request& r)
{
    const std::string op = r.operation();
    if (op == "SYS.ping") {
        // Each ping uses up one silent turn: with 2 left, two connections close early and the
        // third ping answers "pong". Other operations still answer during this time and do not
        // lower the count.
        if (m_state.silentPingsLeft > 0) {
            // A device that is away: the connection closes before any byte.
            --m_state.silentPingsLeft;
            Reply away;
            away.preamble.clear();
            away.closeBeforeEnd = true;
            return away;
        }
        return Reply::ok("pong");
    }
    if (op == "Role.get")
        return Reply::ok(m_state.role);
    if (op == "Role.install") {
        const std::string name = r.option("-name");
        if (name.empty())
            return Reply::fail("no role given");
        m_state.role = name;
        // Uses the same setting as a network apply, while updates and side-loads take
        // silentPingsAfterUpdate, so a test can give the two kinds of absence different lengths.
        m_state.silentPingsLeft = m_state.silentPingsAfterChange;
        return Reply::ok("installed " + name);
    }
    if (op == "SYS.subscribe") {
        m_state.updateChannel = r.option("-branch");
        return Reply::ok("subscribed");
    }
    if (op == "SYS.update") {
        Reply reply;
        for (const auto& line : m_state.updateOutput)
            reply.add(Event::out(line));
        ++m_state.updates;
        m_state.silentPingsLeft = m_state.silentPingsAfterUpdate;
        reply.add(Event::success("updated"));
        return reply;
    }
    if (op == "Server.installUpdate") {
        auto it = r.uploads.find("-rupdate");
        // The check comes before any change, so a rejected package keeps the previous side-loaded
        // bytes and starts no silent period.
        if (it == r.uploads.end() || !it->second.crcMatches())
            return Reply::fail("update package missing or damaged");
        m_state.sideloaded = it->second.bytes;
        m_state.silentPingsLeft = m_state.silentPingsAfterUpdate;
        return Reply().add(Event::out("installing package\n")).add(Event::success("installed"));
    }
    if (op == "SYS.throttled")
        return Reply::ok(m_state.throttled);
    if (op == "SYS.temperature")
        return Reply::ok(m_state.temperature);
    if (op == "SYS.restart") {
        // Keeps the modes in order of arrival, one entry per request. A restart does not make
        // pings go silent.
        m_state.restarts.push_back(r.option("-mode"));
        return Reply::ok("restarting");
    }
    if (op == "version") {
        const std::string component = r.option("-component");
        auto it = m_state.versions.find(component);
        const std::string text = it != m_state.versions.end() ? it->second : std::string("1.2.3");
        if (component.empty())  // the streaming form prints what it reports
            return Reply().add(Event::out(text + "\n")).add(Event::success(text));
        return Reply::ok(text);
    }
    return Reply::fail("unknown command " + op);
}

}  // namespace fake
