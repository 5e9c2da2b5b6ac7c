.pragma library
// How texts and numbers from a device are shown: on one line, and a number
// that is not finite as "n/a" without its unit. A device may send anything;
// the layout must not follow it.

// Line breaks, tabs and other control characters become single blanks.
function oneLine(text) {
    var t = String(text === undefined || text === null ? "" : text)
    return t.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]+/g, " ")
}

// `value` (a number or a device's text) with its unit, or "n/a" when it is no
// finite number. Without `maxDecimals` a text shows as sent; with it, the
// number is rounded to at most that many decimals.
function number(value, unit, maxDecimals) {
    var t = oneLine(value).trim()
    var v = Number(t)
    if (t === "" || !isFinite(v))
        return "n/a"
    var shown = t
    if (maxDecimals !== undefined) {
        var scale = Math.pow(10, maxDecimals)
        var rounded = Math.round(v * scale) / scale
        shown = String(isFinite(rounded) ? rounded : v)
    }
    return shown + (unit === undefined ? "" : unit)
}
