/*
 * Controls the positioning software on a device by remote calls: navigation mode, NTRIP policy,
 * configuration file, recorder, datasets and single properties. Mode setters check the enum range,
 * then send the name found in a table under the enum value. Property reads and resets share one
 * reply parser, and whole settings records are handled by visiting their attributes one by one,
 * with a flush after writes and resets. Mode, recorder and file methods report failure as false,
 * whereas property methods throw.
 */
#include "tukconfiguration.h"

#include <iostream>
#include <memory>
#include <mutex>

#include "configcall.h"
#include "secrets.h"

namespace {

// Indexed by the enum value, so the order must follow navigation_mode_t: entry 2 is TUK_1D_RTCM,
// whose value is 2. The texts are also what is sent to and compared with the device.
const char* const kNavigationNames[] = {"UNMANAGED",  "WIZARD_COM_SERVICE", "TUK_1D_RTCM", "TUK_2D_RTCM",
                                        "TUK_3D_RTCM", "TUK_1D_UBX",        "TUK_2D_UBX",  "TUK_3D_UBX",
                                        "RTCM_NTRIP", "RTCM_MOSAIC",        "PPP_RT"};
// Bounds both the setter's check and the getter's search: mode 10 is refused before sending, and a
// reply of "PPP_RT" makes getNavigationMode return false.
constexpr int kSettableNavigationModes = 10;  // PPP_RT has a name only

// Same index order as the names. Adjacent literals join into one entry, so a comma dropped between
// two entries would merge them and shift every later description.
const char* const kNavigationDescriptions[] = {
    "Don't automatically launch TUK or NTRIP software",
    "When a TUK instance that was started by wizardcom.py is run in service mode, this mode is automatically "
    "set and can not be overriden. Automatic restart on connection overwhelming of TUK, freezing of NTRIP "
    "corrections and freezing of TUK software is still enabled.",
    "Launch TUK software with 1D RTCM mode. Automatic start and restart enabled.",
    "Launch TUK software with 2D RTCM mode. Automatic start and restart enabled.",
    "Launch TUK software with 3D RTCM mode. Automatic start and restart enabled.",
    "Launch TUK software with 1D UBX mode. Automatic start and restart enabled.",
    "Launch TUK software with 2D UBX mode. Automatic start and restart enabled.",
    "Launch TUK software with 3D UBX mode. Automatic start and restart enabled.",
    "Launch RTCM NTRIP software with NTP. Automatic start and restart enabled.",
    ("Launch RTCM NTRIP software with NTP. Automatic start and restart enabled. Compatibility mode for Mosaic "
     "GNSS receiver."),
    "Launch realtime-PPP software (only for PPP-capable systems)"};

const char* const kRecorderNames[] = {"OFF", "RAW", "SOLUTION", "ALL"};
// Equals the number of recorder names, so it serves as the range and loop bound and also as the
// value getRecorderMode stores for a text it does not recognise.
constexpr int kUnknownRecorderMode = 4;

const char* const kProperties = "Navigation.TUK.properties";

// The correction-stream path carries the caster's user and password.
bool isSecretProperty(const std::string& name)
{
    // rfind with position 0 can match only at the start, which makes this a prefix test:
    // configHistory0 to configHistory2 all count as secret.
    return name == "ntripConfig" || name.rfind("configHistory", 0) == 0;
}

// Tokens of a "NAME;I;flag;VALUE" reply: empty fields give no token, except a
// trailing ";" which gives one empty token (the empty value).
std::vector<std::string> splitReply(const std::string& text)
{
    // For example "rate;0;false;" gives "rate", "0", "false" and an empty token, while "a;;b"
    // gives only "a" and "b". An empty value therefore still yields the fourth token that
    // propertyWithReply needs.
    std::vector<std::string> tokens;
    if (text.empty()) {
        tokens.emplace_back();
        return tokens;
    }
    std::string::size_type start = 0;
    for (;;) {
        const auto sep = text.find(';', start);
        if (sep == std::string::npos) {
            if (start < text.size())
                tokens.push_back(text.substr(start));
            else
                tokens.emplace_back();  // the text ends with ";"
            break;
        }
        if (sep > start)
            tokens.push_back(text.substr(start, sep - start));
        start = sep + 1;
    }
    return tokens;
}

// These overloads define which attributes of a record are read, written and reset, and in which
// order. A field added to a settings struct takes no part in any of that until it is listed in its
// overload.
template <typename F>
void forEachAttribute(CorrectionSettings& r, F f)
{
    f(r.ntripConfig);
    for (auto& a : r.configHistory)
        f(a);
}

template <typename F>
void forEachAttribute(SolutionSettings& r, F f)
{
    f(r.outputMode);
    f(r.lowLatency);
    f(r.rate);
    f(r.odoCan);
    f(r.odoUsb);
    f(r.upLim);
    f(r.headVel);
    f(r.customerCode);
}

template <typename F>
void forEachAttribute(GeometrySettings& r, F f)
{
    // Nine bodies with x, y and z each make 27 attributes, so reading the geometry takes 27 remote
    // calls.
    for (PosBody* p : {&r.rcv1, &r.rcv2, &r.rcv3, &r.imu, &r.lps, &r.cam, &r.lidar, &r.odoF, &r.odoR})
        for (auto& a : *p)
            f(a);
}

template <typename F>
void forEachAttribute(WatchdogSettings& r, F f)
{
    f(r.inputTimeout);
    f(r.inputRetries);
}

}  // namespace

PosBody makePosBody(const char* member)
{
    // makePosBody("imu") gives attributes named "Navigation.tuk.imu.posBody.x", then the same with
    // y and z. The order fixes the array index: 0 is x, 1 is y, 2 is z.
    const std::string base = std::string("Navigation.tuk.") + member + ".posBody.";
    return PosBody{{Attribute<double>(base + "x"), Attribute<double>(base + "y"), Attribute<double>(base + "z")}};
}

int TukStreamInfo::getPhysicalId() const
{
    // The digits are looked for anywhere in the text and in the order 1, 2, 3, so a designator
    // containing both 2 and 3 gives 2. A text with none of them, an empty one included, gives -1.
    const std::string& d = designator.value;
    if (d.find('1') != std::string::npos)
        return 1;
    if (d.find('2') != std::string::npos)
        return 2;
    if (d.find('3') != std::string::npos)
        return 3;
    return -1;
}

TukConfiguration::TukConfiguration(KortuSystem* system, std::string host, int port)
    : system(system), host(std::move(host)), port(port)
{
}

std::string TukConfiguration::navigationModeToString(navigation_mode_t mode)
{
    const int m = static_cast<int>(mode);
    // The enum can hold a cast integer outside its enumerators, so both ends are checked before
    // indexing. The bound is PPP_RT itself, as that mode has a name although it cannot be set.
    return (m >= 0 && m <= PPP_RT) ? kNavigationNames[m] : "UNKNOWN";
}

std::string TukConfiguration::navigationModeDescription(navigation_mode_t mode)
{
    const int m = static_cast<int>(mode);
    return (m >= 0 && m <= PPP_RT) ? kNavigationDescriptions[m] : "Error when reading navigation mode";
}

bool TukConfiguration::getNavigationMode(navigation_mode_t& mode)
{
    const kortu_res_t res = configcall::run(KortuCall("Navigation.getMode").host(host, port));
    if (!res.success)
        return false;
    for (int m = 0; m < kSettableNavigationModes; ++m) {
        // The whole reply must equal a name. On a failed call or an unmatched text the caller's
        // mode stays as it was.
        if (res.message == kNavigationNames[m]) {
            mode = static_cast<navigation_mode_t>(m);
            return true;
        }
    }
    return false;
}

bool TukConfiguration::setNavigationMode(navigation_mode_t mode, std::string* failure)
{
    const int m = static_cast<int>(mode);
    // Checked before the table lookup below, which would otherwise read outside the array for a
    // negative or too large value.
    if (m < 0 || m >= kSettableNavigationModes) {
        if (failure)
            *failure = "ERROR: Not sent: no such navigation mode";
        return false;
    }
    const kortu_res_t res =
        configcall::run(KortuCall("Navigation.setMode").host(host, port).param("-mode", kNavigationNames[m]));
    if (!res.success && failure)
        *failure = res.message;
    return res.success;
}

bool TukConfiguration::setNtripEnabled(bool enabled, std::string* failure)
{
    const kortu_res_t res = configcall::run(
        KortuCall("Navigation.configNtripPolicy").host(host, port).param("-set", enabled ? "AUTO" : "OFF"));
    if (!res.success && failure)
        *failure = res.message;
    return res.success;
}

bool TukConfiguration::writeConfigFile(std::string path)
{
    return configcall::run(KortuCall("Navigation.TUK.config.set").host(host, port).param("-rfile", path)).success;
}

bool TukConfiguration::readConfigFile(std::string path)
{
    return configcall::run(KortuCall("Navigation.TUK.config.get").host(host, port).param("-outfile", path)).success;
}

bool TukConfiguration::reloadConfigFile()
{
    return configcall::run(KortuCall("Navigation.TUK.config.reload").host(host, port)).success;
}

bool TukConfiguration::setRecorderMode(recorder_mode_t mode, std::string& dataset, std::string* failure)
{
    const int m = static_cast<int>(mode);
    if (m < 0 || m >= kUnknownRecorderMode) {
        if (failure)
            *failure = "ERROR: Not sent: no such recorder mode";
        return false;
    }
    const kortu_res_t res =
        configcall::run(KortuCall("Record.setMode").host(host, port).param("-mode", kRecorderNames[m]));
    // On success the reply text is taken as the dataset; a failed call empties it so that no
    // earlier name survives. A mode refused by the range check returns before this and leaves the
    // dataset untouched.
    dataset = res.success ? res.message : std::string();
    if (!res.success && failure)
        *failure = res.message;
    return res.success;
}

bool TukConfiguration::getRecorderMode(recorder_mode_t& mode)
{
    const kortu_res_t res = configcall::run(KortuCall("Record.getMode").host(host, port));
    if (!res.success)
        return false;
    for (int m = 0; m < kUnknownRecorderMode; ++m) {
        if (res.message == kRecorderNames[m]) {
            mode = static_cast<recorder_mode_t>(m);
            return true;
        }
    }
    // A reply was received but names no known mode: 4 is stored and false returned. A failed call
    // also returns false but leaves mode alone, so a caller that presets mode can tell the two
    // apart.
    mode = static_cast<recorder_mode_t>(kUnknownRecorderMode);
    return false;
}

bool TukConfiguration::downloadDataset(std::string name, std::string stream, std::string path)
{
    std::string reason;
    return downloadDataset(std::move(name), std::move(stream), std::move(path), reason);
}

bool TukConfiguration::downloadDataset(std::string name, std::string stream, std::string path, std::string& reason)
{
    const kortu_res_t res = configcall::run(KortuCall("Record.extractStream")
                                                .host(host, port)
                                                .param("-name", name)
                                                .param("-stream", stream)
                                                .param("-outStream", path));
    // Cleared on success, so a reason left over from an earlier call cannot be mistaken for a new
    // failure.
    reason = res.success ? std::string() : res.message;
    return res.success;
}

bool TukConfiguration::downloadDataset(std::string name, std::string path)
{
    return downloadDataset(std::move(name), "ARCHIVE", std::move(path));
}

bool TukConfiguration::deleteDataset(std::string name)
{
    return configcall::run(KortuCall("Record.deleteDataset").host(host, port).param("-name", name)).success;
}

bool TukConfiguration::listDatasetNames(std::vector<std::string>& names)
{
    // Cleared before the call, so a failure leaves an empty list and not the previous one.
    names.clear();
    const kortu_res_t res = configcall::run(KortuCall("Record.listDatasets").host(host, port));
    if (!res.success)
        return false;
    std::string::size_type start = 0;
    // Blank lines are skipped and a last line without a line end still counts: "a\n\nb" gives "a"
    // and "b". When no line end is left, end becomes the text size and start moves one past it,
    // which ends the loop.
    while (start <= res.message.size()) {
        auto end = res.message.find('\n', start);
        if (end == std::string::npos)
            end = res.message.size();
        if (end > start)
            names.push_back(res.message.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

bool TukConfiguration::startTUK(std::string configPath, navigation_mode_t navigationMode,
                                recorder_mode_t recorderMode, bool ntrip, std::string& dataset)
{
    dataset.clear();
    // Every preparation runs, so the module is in a known state for the roll-back.
    const bool ntripOk = setNtripEnabled(ntrip);
    const bool configOk = writeConfigFile(configPath);
    const bool recorderOk = setRecorderMode(recorderMode, dataset);
    // The navigation mode is set only after the policy, the file and the recorder were accepted,
    // because the TUK modes launch the software. If one preparation failed, all three settings are
    // switched to their off states instead, and the results of those calls are not checked.
    if (ntripOk && configOk && recorderOk)
        return setNavigationMode(navigationMode);
    setNavigationMode(UNMANAGED);
    setNtripEnabled(false);
    setRecorderMode(OFF, dataset);
    return false;
}

bool TukConfiguration::startTUK(navigation_mode_t navigationMode, recorder_mode_t recorderMode, bool ntrip,
                                std::string& dataset)
{
    // Same sequence as the overload above but without sending a configuration file.
    dataset.clear();
    const bool ntripOk = setNtripEnabled(ntrip);
    const bool recorderOk = setRecorderMode(recorderMode, dataset);
    if (ntripOk && recorderOk)
        return setNavigationMode(navigationMode);
    setNavigationMode(UNMANAGED);
    setNtripEnabled(false);
    setRecorderMode(OFF, dataset);
    return false;
}

bool TukConfiguration::stopTUK(std::string* failure)
{
    std::string ntripWhy, recorderWhy, modeWhy, scratch;
    const bool ntripOk = setNtripEnabled(false, &ntripWhy);
    const bool recorderOk = setRecorderMode(OFF, scratch, &recorderWhy);
    const bool modeOk = setNavigationMode(UNMANAGED, &modeWhy);
    // Tested in the order the calls were made: if the recorder and the mode both fail, the
    // recorder's message is reported. When all three succeed the text is set to empty, unlike in
    // the single setters, which leave it alone.
    if (failure)
        *failure = !ntripOk ? ntripWhy : !recorderOk ? recorderWhy : !modeOk ? modeWhy : std::string();
    return ntripOk && recorderOk && modeOk;
}

bool TukConfiguration::rtcmCalibrate(int epochs, double noise, bool fix, bool externalConfig,
                                     std::function<void(std::string)> output, std::string* failure)
{
    // Dispatched directly because the caller's output callback has to be handed to the call.
    const kortu_res_t result = KortuCall("Navigation.RTCM.calibrate")
                                   .host(host, port)
                                   .param("-epochs", wirenum::formatSigned(epochs))
                                   .param("-noise", wirenum::formatGeneral(noise))
                                   .param("-fix", fix ? "true" : "false")
                                   .param("-externalConfig", externalConfig ? "true" : "false")
                                   .dispatch(output);
    if (!result.success && failure)
        *failure = result.message;
    return result.success;
}

namespace {

// What the abort handle reaches: the running request, or nothing once the
// call is over. The handle may outlive the call and may run on another thread.
// An abort that comes while the request is still connecting is remembered and
// applied as soon as the request exists.
struct AttachSlot {
    // Guards both fields below. The abort handle keeps it locked while calling abort, and
    // attachToTUK needs it to clear the pointer, so the request cannot be destroyed during an
    // abort.
    std::mutex mutex;
    // Not owned: the unique_ptr in attachToTUK owns the request.
    KortuRequest* request = nullptr;
    bool abortRequested = false;
};

}  // namespace

bool TukConfiguration::attachToTUK(std::function<void(std::string)> output, std::function<void()>* abortHandle)
{
    // Shared because the handle captures its own reference: a copy of it kept by the caller still
    // finds a live slot after this method has returned.
    auto slot = std::make_shared<AttachSlot>();
    if (abortHandle) {
        *abortHandle = [slot]() {
            std::lock_guard<std::mutex> lock(slot->mutex);
            slot->abortRequested = true;
            if (slot->request)
                slot->request->abort();
        };
    }
    auto request = std::make_unique<KortuRequest>(host, port, "Navigation.attach");
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        // Storing the pointer and testing the flag under one lock means no abort is lost: an
        // earlier one has set the flag seen here, a later one finds the pointer.
        slot->request = request.get();
        if (slot->abortRequested)
            request->abort();
    }
    const kortu_res_t res = request->dispatchEvents(output, output);
    {
        std::lock_guard<std::mutex> lock(slot->mutex);
        // Must come before the request is destroyed below. From here on a late abort finds null
        // and only sets the flag.
        slot->request = nullptr;
    }
    if (abortHandle)
        *abortHandle = nullptr;
    request.reset();
    return res.success;
}

// ---- module properties ----

void TukConfiguration::propertyWithReply(BaseAttribute& attribute, int index, bool reset)
{
    const std::string name = attribute.getName();
    const std::string indexText = wirenum::formatSigned(index);
    KortuCall call = KortuCall(kProperties)
                         .host(host, port)
                         .param(reset ? "-reset" : "-get", name)
                         .param("-index", indexText);
    const bool secret = isSecretProperty(name);
    kortu_res_t res = secret ? configcall::runQuiet(call) : configcall::run(call);
    // Throws for a failed command, so that an error text is never parsed as a property reply.
    res.validate(__FILE__, __LINE__);

    const std::vector<std::string> tokens = splitReply(res.message);
    // A reply needs name, index, flag and value: "rate;0;false;" passes with an empty value,
    // "rate;0;false" has three tokens and is rejected.
    if (tokens.size() < 4) {
        if (!reset) {
            std::cout << "format error: message was:\n"
                      << "    " << (secret ? std::string("(not shown)") : res.message) << "\n"
                      << "format error: token dump:\n";
            for (const auto& t : tokens)
                std::cout << "    " << (secret ? std::string("(not shown)") : t) << "\n";
            std::cout << "format error: end of token dump:\n";
            std::cout.flush();
        }
        throw kortu_exception("result format error", __FILE__, __LINE__);
    }
    if (tokens[0] != name)
        throw kortu_exception("Attribute name mismatch", __FILE__, __LINE__);
    // The index is compared for a reset only; a read does not look at this token.
    if (reset && tokens[1] != indexText)
        throw kortu_exception("Attribute index mismatch", __FILE__, __LINE__);
    // The first change to the attribute, placed after all reply checks so that a rejected reply
    // leaves the old flag and value. Only the exact text "true" sets the flag.
    attribute.setDiscourageChange(tokens[2] == "true");
    // A path read from the module is known from now on: its echo anywhere is masked.
    if (secret)
        secrets::addCorrectionPath(tokens[3]);
    attribute.setString(tokens[3]);
}

void TukConfiguration::readAttribute(BaseAttribute& attribute, int index)
{
    propertyWithReply(attribute, index, false);
}

void TukConfiguration::resetAttribute(BaseAttribute& attribute, int index)
{
    propertyWithReply(attribute, index, true);
}

void TukConfiguration::writeAttribute(BaseAttribute& attribute, int index)
{
    const std::string name = attribute.getName();
    const std::string value = attribute.getString();
    KortuCall call = KortuCall(kProperties)
                         .host(host, port)
                         .param("-set", name)
                         .param("-value", value)
                         .param("-index", wirenum::formatSigned(index));
    // The reply text is not parsed, only success is checked. Nothing is flushed here; writeAll and
    // resetAll do that once, after their last attribute.
    kortu_res_t res = configcall::run(call);
    res.validate(__FILE__, __LINE__);
}

void TukConfiguration::flushWriteCache()
{
    configcall::run(KortuCall(kProperties).host(host, port).param("-flush", "true")).validate(__FILE__, __LINE__);
}

namespace {

template <typename Record>
Record readAll(TukConfiguration& tuk)
{
    // A default-constructed record already carries the property names, and the visit fills in the
    // values. The first attribute that fails throws, so a partly read record is never returned.
    Record r;
    forEachAttribute(r, [&](BaseAttribute& a) { tuk.readAttribute(a); });
    return r;
}

template <typename Record>
void writeAll(TukConfiguration& tuk, Record r)
{
    // A failing attribute throws out of the visit, so the flush is reached only after every
    // attribute was accepted.
    forEachAttribute(r, [&](BaseAttribute& a) { tuk.writeAttribute(a); });
    tuk.flushWriteCache();
}

template <typename Record>
Record resetAll(TukConfiguration& tuk)
{
    Record r;
    // Each reset reply carries the property's value after the call, so the returned record is
    // filled without a second read.
    forEachAttribute(r, [&](BaseAttribute& a) { tuk.resetAttribute(a); });
    tuk.flushWriteCache();
    return r;
}

}  // namespace

// Each settings record has the same three methods, which differ only in the record type and thus
// in the forEachAttribute overload chosen.
CorrectionSettings TukConfiguration::getCorrectionSettings() { return readAll<CorrectionSettings>(*this); }
void TukConfiguration::setCorrectionSettings(CorrectionSettings s) { writeAll(*this, std::move(s)); }
CorrectionSettings TukConfiguration::resetCorrectionSettings() { return resetAll<CorrectionSettings>(*this); }

SolutionSettings TukConfiguration::getSolutionSettings() { return readAll<SolutionSettings>(*this); }
void TukConfiguration::setSolutionSettings(SolutionSettings s) { writeAll(*this, std::move(s)); }
SolutionSettings TukConfiguration::resetSolutionSettings() { return resetAll<SolutionSettings>(*this); }

GeometrySettings TukConfiguration::getGeometrySettings() { return readAll<GeometrySettings>(*this); }
void TukConfiguration::setGeometrySettings(GeometrySettings s) { writeAll(*this, std::move(s)); }
GeometrySettings TukConfiguration::resetGeometrySettings() { return resetAll<GeometrySettings>(*this); }

WatchdogSettings TukConfiguration::getWatchdogSettings() { return readAll<WatchdogSettings>(*this); }
void TukConfiguration::setWatchdogSettings(WatchdogSettings s) { writeAll(*this, std::move(s)); }
WatchdogSettings TukConfiguration::resetWatchdogSettings() { return resetAll<WatchdogSettings>(*this); }

void TukConfiguration::setUseExternalConfig(bool use)
{
    Attribute<bool> flag("externalConfig");
    // The text must be exactly "true" or "false" here, since isUseExternalConfig takes anything
    // other than "true" as false.
    flag.setString(use ? "true" : "false");
    writeAttribute(flag);
}

bool TukConfiguration::isUseExternalConfig()
{
    Attribute<bool> flag("externalConfig");
    readAttribute(flag);
    return flag.getString() == "true";
}

TukStreamInfo TukConfiguration::getConnectionInfoTukId(int stream)
{
    TukStreamInfo info;
    // Base pointers let attributes of different value types share one list. The stream number is
    // sent as the property index, and each of the ten fields is a separate call, so they are not
    // read at a single moment.
    for (BaseAttribute* a : std::initializer_list<BaseAttribute*>{
             &info.serialNumber, &info.designator, &info.stream, &info.format, &info.type, &info.tukId,
             &info.dataReceived, &info.antennaStatus, &info.satellitesVisible, &info.antennaPos})
        readAttribute(*a, stream);
    return info;
}

TukStreamInfo TukConfiguration::getConnectionPhysicalId(int physicalId)
{
    // Streams are queried in full, ten calls each, until one matches: a match on stream 2 costs 20
    // calls. If several streams match, the lowest number wins; if none does, the method throws.
    for (int stream = 1; stream <= 3; ++stream) {
        TukStreamInfo info = getConnectionInfoTukId(stream);
        if (info.getPhysicalId() == physicalId)
            return info;
    }
    throw kortu_exception("Could not find stream with phyiscalId=" + wirenum::formatSigned(physicalId), __FILE__,
                          __LINE__);
}
