pragma Singleton
import QtQuick 2.15

// What the user chose on earlier pages. Lives as long as the QML engine, so
// values survive page changes but not a restart of the wizard.
QtObject {
    property string versionNumber: ""
    property string tuk_version: ""
    property string kortuStatusTCPConn: ""
    property string rtcmStatusTCPConn: ""
    property bool wex_cobranded: false
    // The live run still going on the module (its options and the
    // controller's state), so that the run page shows it again when the user
    // comes back to it; null when no run is going.
    property var liveRun: null

    property int kortu_att_dim: 0
    property var tcp_port_kortu_accepted
    property var serial_number_kortu_accepted
    property string serial_number_rtcm_accepted: ""

    // Per receiver, as shown on the probing pages.
    property string serialNumber1: "n.a."
    property string designator1: "n.a."
    property string stream1: "n.a."
    property string inputformat1: "n.a."
    property string inputtype1: "n.a."
    property int tukId1: 0
    property bool dataReceived1: false
    property bool satellitesVisible1: false
    property string antennaStatus1: "n.a."
    property string serialNumber2: "n.a."
    property string designator2: "n.a."
    property string stream2: "n.a."
    property string inputformat2: "n.a."
    property string inputtype2: "n.a."
    property int tukId2: 0
    property bool dataReceived2: false
    property bool satellitesVisible2: false
    property string antennaStatus2: "n.a."
    property string serialNumber3: "n.a."
    property string designator3: "n.a."
    property string stream3: "n.a."
    property string inputformat3: "n.a."
    property string inputtype3: "n.a."
    property int tukId3: 0
    property bool dataReceived3: false
    property bool satellitesVisible3: false
    property string antennaStatus3: "n.a."

    property bool newConfigAPIApproach: false
    property int rtcm_calibration_mode: 0
    property string rtcmRefStream
    property var rtcmExamplePaths_Global
    property var paths_files
    property var paths_folders

    // Antenna positions in the rover's body frame [cm].
    property real valueAX: -1
    property real valueAY: -1
    property real valueAZ: -1
    property real valueBX: -1
    property real valueBY: -1
    property real valueBZ: -1
    property real valueCX: -1
    property real valueCY: -1
    property real valueCZ: -1
    // Lever arms of the other sensors [cm].
    property real imuX: 0
    property real imuY: 0
    property real imuZ: 0
    property real lpsX: 0
    property real lpsY: 0
    property real lpsZ: 0
    property real camX: 0
    property real camY: 0
    property real camZ: 0
    property real lidarX: 0
    property real lidarY: 0
    property real lidarZ: 0
    property real odoFX: 0
    property real odoFY: 0
    property real odoFZ: 0
    property real odoRX: 0
    property real odoRY: 0
    property real odoRZ: 0

    // A-priori reference baseline [m].
    property real ref_north_apriori: 0
    property real ref_east_apriori: 0
    property real ref_down_apriori: 0
    property real ref_length_apriori: 0
    property real ref_north_apriori_sigma: 0.02
    property real ref_east_apriori_sigma: 0.02
    property real ref_down_apriori_sigma: 0.02
    property real ref_length_apriori_sigma: 0.02
    property bool ref_north_apriori_active: false
    property bool ref_east_apriori_active: false
    property bool ref_down_apriori_active: false
    property bool ref_length_apriori_active: false
    property bool upvel_active: false
    property bool headvel_active: false

    // Back to the initial a-priori baseline: values 0, sigmas 0.02, switches off.
    function resetApriori() {
        ref_north_apriori = 0
        ref_east_apriori = 0
        ref_down_apriori = 0
        ref_length_apriori = 0
        ref_north_apriori_sigma = 0.02
        ref_east_apriori_sigma = 0.02
        ref_down_apriori_sigma = 0.02
        ref_length_apriori_sigma = 0.02
        ref_north_apriori_active = false
        ref_east_apriori_active = false
        ref_down_apriori_active = false
        ref_length_apriori_active = false
    }
}
