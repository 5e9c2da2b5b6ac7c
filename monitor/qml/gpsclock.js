.pragma library
// Clock and date texts of the header from a GPS week and time of week.
// Day and month names are written in English whatever the machine's locale.

var kLeapSeconds = 18  // GPS time minus UTC, fixed for the header
var kGpsEpochMs = Date.UTC(1980, 0, 6, 0, 0, 0)
var kDays = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
var kMonths = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

// The instant as a JS Date, or null when the time of week is not a number.
function instant(week, tow) {
    if (isNaN(tow) || isNaN(week))
        return null
    return new Date(kGpsEpochMs + (week * 604800 + Math.floor(tow) - kLeapSeconds) * 1000)
}

// "h:MM tt" in local time
function clockText(d) {
    var h = d.getHours()
    var h12 = h % 12 === 0 ? 12 : h % 12
    var m = d.getMinutes()
    return h12 + ":" + (m < 10 ? "0" : "") + m + " " + (h < 12 ? "am" : "pm")
}

// "dddd, mmm d, yyyy" in local time
function dateText(d) {
    return kDays[d.getDay()] + ", " + kMonths[d.getMonth()] + " " + d.getDate() + ", " + d.getFullYear()
}
