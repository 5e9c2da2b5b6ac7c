.pragma library
// Checks of what the user types into the wizard's fields. A field keeps its
// text as typed; these tell whether that text may be used and, when not,
// which rule it breaks, so the page can name the field and the rule.

function str(text) {
    return String(text === undefined || text === null ? "" : text)
}

// A decimal number with a point as separator, at most two decimals and a
// magnitude of at most `limit`: "-12", "0.5", "999.99". No sign but "-", no
// grouping, no exponent, no comma.
function isNumber(text, limit) {
    var t = str(text)
    if (!/^-?\d+(\.\d{1,2})?$/.test(t))
        return false
    return Math.abs(Number(t)) <= limit
}

// The rule of a number field, as shown beside it and in the boxes.
function numberRule(limit) {
    return "a number from " + (-limit) + " to " + limit + ", point as decimal separator, at most 2 decimals"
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

// ---- Wi-Fi and Ethernet settings of the interface pages ----
// An address an interface can take: IPv4, neither 0.0.0.0 nor 255.255.255.255.
function isInterfaceAddress(text) {
    var t = str(text)
    return isIPv4(t) && t !== "0.0.0.0" && t !== "255.255.255.255"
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
    return bytes >= 1 && bytes <= 32 && !/[\u0000-\u001f\u007f-\u009f]/.test(t)
}
var wifiSsidRule = "1 to 32 bytes without control characters"
// A WPA pass phrase: 8 to 63 printable ASCII characters.
function isWifiKey(text) {
    return /^[\x20-\x7e]{8,63}$/.test(str(text))
}
var wifiKeyRule = "8 to 63 printable ASCII characters (no umlauts or other signs)"
