.pragma library
// Checks of what the user types into the wizard's fields. A field keeps its
// text as typed; these tell whether that text may be used and, when not,
// which rule it breaks, so the page can name the field and the rule.

function str(text) {
    return String(text === undefined || text === null ? "" : text)
}

// A decimal number with a point as separator, at most `decimals` decimals
// (two when not given) and a magnitude of at most `limit`: "-12", "0.5",
// "999.99". No sign but "-", no grouping, no exponent, no comma.
function isNumber(text, limit, decimals) {
    var t = str(text)
    var d = decimals === undefined ? 2 : decimals
    if (!new RegExp("^-?\\d+(\\.\\d{1," + d + "})?$").test(t))
        return false
    return Math.abs(Number(t)) <= limit
}

// "1 decimal", "2 decimals".
function decimalsText(decimals) {
    var d = decimals === undefined ? 2 : decimals
    return d + (d === 1 ? " decimal" : " decimals")
}

// The rule of a number field, as shown beside it and in the boxes.
function numberRule(limit, decimals) {
    return "a number from " + (-limit) + " to " + limit + ", point as decimal separator, at most "
            + decimalsText(decimals)
}

// Customer code: one to five digits, 0 to 99999.
function isCustomerCode(text) {
    return /^\d{1,5}$/.test(str(text))
}

var customerCodeRule = "digits only, 0 to 99999"

// A dotted IPv4 address: four numbers 0..255, no leading zeros, nothing else.
var ipv4Pattern = /^((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\.){3}(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])$/

function isIPv4(text) {
    return ipv4Pattern.test(str(text))
}

// A netmask: a dotted IPv4 address whose bits are ones followed by zeros.
function isNetmask(text) {
    var t = str(text)
    if (!isIPv4(t))
        return false
    var parts = t.split(".")
    var bits = ""
    for (var i = 0; i < 4; ++i) {
        var b = Number(parts[i]).toString(2)
        while (b.length < 8)
            b = "0" + b
        bits += b
    }
    return /^1*0*$/.test(bits)
}

// ---- CAN offset and the LTE access settings ----
// Line breaks and other control characters (C0, DEL, C1, line/paragraph separators).
var controlPattern = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]/

// CAN identifier offset: 1 to 8 hexadecimal digits, "0x" in front allowed.
function isCanOffset(text) {
    return /^(0[xX])?[0-9A-Fa-f]{1,8}$/.test(str(text))
}
// The digits of an offset that isCanOffset takes, without the "0x".
function canOffsetDigits(text) {
    return str(text).replace(/^0[xX]/, "")
}
var canOffsetRule = "1 to 8 hexadecimal digits (0-9, A-F), \"0x\" in front allowed"

// SIM PIN: 4 to 8 digits, or empty when the SIM has none.
function isLtePin(text) {
    return /^(\d{4,8})?$/.test(str(text))
}
var ltePinRule = "4 to 8 digits, or empty"

// Access-point name: up to 100 letters, digits, "." and "-".
function isLteApn(text) {
    return /^[A-Za-z0-9.\-]{0,100}$/.test(str(text))
}
var lteApnRule = "up to 100 letters (A-Z, a-z), digits, \".\" and \"-\""

// Dial-up number: digits, "*", "#" and "+".
function isLteDial(text) {
    return /^[0-9*#+]*$/.test(str(text))
}
var lteDialRule = "digits, \"*\", \"#\" and \"+\" only"

// User name and password: anything but control characters.
function isLteText(text) {
    return !controlPattern.test(str(text))
}
var lteTextRule = "no line breaks, tabs or other control characters"


// --- addresses of devices and their interfaces --------------------------------
// An address a device or an interface can have: a dotted IPv4 address that is
// neither "no address" (0.0.0.0) nor the broadcast address.
function isDeviceAddress(text) {
    var t = str(text)
    return isIPv4(t) && t !== "0.0.0.0" && t !== "255.255.255.255"
}

var deviceAddressRule = "an IPv4 address such as 192.168.42.1 (four numbers 0 to 255 without leading zeros; "
        + "not 0.0.0.0 or 255.255.255.255)"

// ---- Wi-Fi and Ethernet settings of the interface pages ----
function isInterfaceAddress(text) {
    return isDeviceAddress(text)
}
var interfaceAddressRule = "an IPv4 address other than 0.0.0.0 and 255.255.255.255, e.g. 192.168.1.10"
// A netmask of at least one leading one bit.
function isInterfaceNetmask(text) {
    var t = str(text)
    return isNetmask(t) && t !== "0.0.0.0"
}
var interfaceNetmaskRule = "a netmask of ones followed by zeros, e.g. 255.255.255.0, not 0.0.0.0"
// An SSID: 1 to 32 bytes of UTF-8 without control characters.
function isWifiSsid(text) {
    var t = str(text)
    var bytes = 0
    for (var i = 0; i < t.length; ++i) {
        var c = t.charCodeAt(i)
        // A surrogate pair makes 4 bytes: 2 for each half.
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xd800 && c < 0xe000) ? 2 : 3
    }
    return bytes >= 1 && bytes <= 32 && !controlPattern.test(t)
}
var wifiSsidRule = "1 to 32 bytes without control characters"
// A WPA pass phrase: 8 to 63 printable ASCII characters.
function isWifiKey(text) {
    return /^[\x20-\x7e]{8,63}$/.test(str(text))
}
var wifiKeyRule = "8 to 63 printable ASCII characters (no umlauts or other signs)"
