#pragma once

#include <array>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "wirenumbers.h"

class KortuSystem;

// One module property held as text. Attributes live by value in records and
// locals only, so there is no virtual destructor; the protected one keeps
// anybody from deleting through this base.
class BaseAttribute {
public:
    virtual void setString(std::string value) = 0;
    virtual std::string getString() const = 0;
    virtual std::string getName() const = 0;
    virtual bool isDiscourageChange() const = 0;
    virtual void setDiscourageChange(bool discourage) = 0;

protected:
    BaseAttribute() = default;
    BaseAttribute(const BaseAttribute&) = default;
    BaseAttribute& operator=(const BaseAttribute&) = default;
    ~BaseAttribute() = default;
};

// T only tags the type callers convert the value text to.
template <typename T>
class Attribute : public BaseAttribute {
public:
    Attribute() = default;
    explicit Attribute(std::string attributeName) : name(std::move(attributeName)) {}
    Attribute(const Attribute&) = default;
    Attribute& operator=(const Attribute&) = default;
    ~Attribute() = default;

    void setString(std::string v) override { value = std::move(v); }
    std::string getString() const override { return value; }
    std::string getName() const override { return name; }
    bool isDiscourageChange() const override { return discourageChange; }
    void setDiscourageChange(bool d) override { discourageChange = d; }

    // Integer value of the text when the whole text is a decimal integer;
    // otherwise false and `out` as it was.
    template <typename U = T, typename = std::enable_if_t<std::is_same<U, int>::value>>
    bool read(int& out) const
    {
        std::int32_t v = 0;
        if (!wirenum::readInt32(value, v))
            return false;
        out = v;
        return true;
    }

    template <typename U = T, typename = std::enable_if_t<std::is_same<U, std::string>::value>>
    operator std::string() const
    {
        return value;
    }

    std::string name;
    std::string value;
    bool discourageChange = false;
};

struct CorrectionSettings {
    Attribute<std::string> ntripConfig{"ntripConfig"};
    std::array<Attribute<std::string>, 3> configHistory{
        {Attribute<std::string>("configHistory0"), Attribute<std::string>("configHistory1"),
         Attribute<std::string>("configHistory2")}};
};

struct SolutionSettings {
    Attribute<int> outputMode{"Navigation.tuk.outputMode"};
    Attribute<bool> lowLatency{"Navigation.tuk.lowLatency"};
    Attribute<int> rate{"Navigation.tuk.rate"};
    Attribute<bool> odoCan{"Navigation.tuk.odo.can"};
    Attribute<bool> odoUsb{"Navigation.tuk.odo.usb"};
    Attribute<bool> upLim{"Navigation.tuk.upLim"};
    Attribute<bool> headVel{"Navigation.tuk.headVel"};
    Attribute<int> customerCode{"Navigation.tuk.customerCode"};
};

using PosBody = std::array<Attribute<double>, 3>;

// "Navigation.tuk.<member>.posBody.x|y|z"
PosBody makePosBody(const char* member);

struct GeometrySettings {
    PosBody rcv1 = makePosBody("rcv1");
    PosBody rcv2 = makePosBody("rcv2");
    PosBody rcv3 = makePosBody("rcv3");
    PosBody imu = makePosBody("imu");
    PosBody lps = makePosBody("lps");
    PosBody cam = makePosBody("cam");
    PosBody lidar = makePosBody("lidar");
    PosBody odoF = makePosBody("odoF");
    PosBody odoR = makePosBody("odoR");
};

struct WatchdogSettings {
    Attribute<int> inputTimeout{"Navigation.tuk.inputTimeout"};
    Attribute<int> inputRetries{"Navigation.tuk.inputRetries"};
};

// Status of one input stream of the positioning software (property index 1-3).
struct TukStreamInfo {
    Attribute<int> tukId{"tukId"};
    Attribute<std::string> designator{"designator"};
    Attribute<std::string> serialNumber{"serialNumber"};
    Attribute<std::string> stream{"stream"};
    Attribute<std::string> format{"format"};
    Attribute<std::string> type{"type"};
    Attribute<bool> dataReceived{"dataReceived"};
    Attribute<std::string> antennaStatus{"antennaStatus"};
    Attribute<int> satellitesVisible{"satellitesVisible"};
    Attribute<std::string> antennaPos{"antennaPos"};

    // Physical receiver number from the designator: 1, 2 or 3, else -1.
    int getPhysicalId() const;
};

class TukConfiguration {
public:
    // Navigation modes of the module; the enumerator names are the wire texts.
    // They live in the class because the software components of the facade
    // use some of the same names.
    enum navigation_mode_t : int {
        UNMANAGED = 0,
        WIZARD_COM_SERVICE = 1,
        TUK_1D_RTCM = 2,
        TUK_2D_RTCM = 3,
        TUK_3D_RTCM = 4,
        TUK_1D_UBX = 5,
        TUK_2D_UBX = 6,
        TUK_3D_UBX = 7,
        RTCM_NTRIP = 8,
        RTCM_MOSAIC = 9,
        PPP_RT = 10
    };

    // Recorder modes; 4 stands for a reply that names none of them.
    enum recorder_mode_t : int { OFF = 0, RAW = 1, SOLUTION = 2, ALL = 3 };

    TukConfiguration(KortuSystem* system, std::string host, int port);

    static std::string navigationModeToString(navigation_mode_t mode);
    static std::string navigationModeDescription(navigation_mode_t mode);

    bool getNavigationMode(navigation_mode_t& mode);
    // A failed call leaves its final message (the device's words, or the
    // client's own "ERROR: ..." reason) in *failure when given.
    bool setNavigationMode(navigation_mode_t mode, std::string* failure = nullptr);
    bool setNtripEnabled(bool enabled, std::string* failure = nullptr);

    bool writeConfigFile(std::string path);
    bool readConfigFile(std::string path);
    bool reloadConfigFile();

    bool setRecorderMode(recorder_mode_t mode, std::string& dataset, std::string* failure = nullptr);
    bool getRecorderMode(recorder_mode_t& mode);
    bool downloadDataset(std::string name, std::string stream, std::string path);
    // As above; a failure's reason (the call's final message) goes to `reason`.
    bool downloadDataset(std::string name, std::string stream, std::string path, std::string& reason);
    bool downloadDataset(std::string name, std::string path);
    bool deleteDataset(std::string name);
    bool listDatasetNames(std::vector<std::string>& names);

    bool startTUK(std::string configPath, navigation_mode_t navigationMode, recorder_mode_t recorderMode,
                  bool ntrip, std::string& dataset);
    bool startTUK(navigation_mode_t navigationMode, recorder_mode_t recorderMode, bool ntrip,
                  std::string& dataset);
    // Every step is tried; *failure (when given) gets the first failed one's message.
    bool stopTUK(std::string* failure = nullptr);

    // A station that refuses leaves its reason in *failure (when given).
    bool rtcmCalibrate(int epochs, double noise, bool fix, bool externalConfig,
                       std::function<void(std::string)> output, std::string* failure = nullptr);

    // Relays the software's console output until the command ends. While it
    // waits, *abortHandle (when given) aborts it from another thread; the
    // handle is emptied before this returns.
    bool attachToTUK(std::function<void(std::string)> output, std::function<void()>* abortHandle);

    // Module properties. These throw kortu_call_exception for a failed command
    // and kortu_exception for a reply they cannot accept; the attribute keeps
    // its previous flag and value then.
    void readAttribute(BaseAttribute& attribute, int index);
    void readAttribute(BaseAttribute& attribute) { readAttribute(attribute, 0); }
    void writeAttribute(BaseAttribute& attribute, int index);
    void writeAttribute(BaseAttribute& attribute) { writeAttribute(attribute, 0); }
    void resetAttribute(BaseAttribute& attribute, int index);
    void resetAttribute(BaseAttribute& attribute) { resetAttribute(attribute, 0); }
    void flushWriteCache();

    CorrectionSettings getCorrectionSettings();
    void setCorrectionSettings(CorrectionSettings settings);
    CorrectionSettings resetCorrectionSettings();

    SolutionSettings getSolutionSettings();
    void setSolutionSettings(SolutionSettings settings);
    SolutionSettings resetSolutionSettings();

    GeometrySettings getGeometrySettings();
    void setGeometrySettings(GeometrySettings settings);
    GeometrySettings resetGeometrySettings();

    WatchdogSettings getWatchdogSettings();
    void setWatchdogSettings(WatchdogSettings settings);
    WatchdogSettings resetWatchdogSettings();

    void setUseExternalConfig(bool use);
    bool isUseExternalConfig();

    TukStreamInfo getConnectionInfoTukId(int stream);
    TukStreamInfo getConnectionPhysicalId(int physicalId);

private:
    void propertyWithReply(BaseAttribute& attribute, int index, bool reset);

    [[maybe_unused]] KortuSystem* const system;
    const std::string host;
    const int port;
};

using navigation_mode_t = TukConfiguration::navigation_mode_t;
using recorder_mode_t = TukConfiguration::recorder_mode_t;
