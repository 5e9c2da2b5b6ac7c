.pragma library
// How texts and numbers from a device are shown: on one line, and a number
// that is not finite as "n/a" without its unit. A device may send anything;
// the layout must not follow it.

// Line breaks, tabs and other control characters become single blanks.
function oneLine(text) {
    var t = String(text === undefined || text === null ? "" : text)
    return t.replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]+/g, " ")
}

// A device's value is a number only when its whole text is a decimal number:
// an optional "-", digits, and optionally "." and more digits. Blanks, units,
// hexadecimal ("0x46"), exponents ("1e1"), "Infinity" are no numbers (JS
// Number() would take most of them).
var wholeDecimal = /^-?[0-9]+(\.[0-9]+)?$/

// `value` (a number or a device's text) with its unit, or "n/a" when it is no
// whole decimal number. Without `maxDecimals` a text shows as sent; with it,
// the number is rounded to at most that many decimals.
function number(value, unit, maxDecimals) {
    // A JS number (the page's own, not a device's text) only has to be finite.
    var isNumber = typeof value === "number"
    var t = String(value === undefined || value === null ? "" : value)
    var v = isNumber ? value : Number(t)
    if (!isFinite(v) || (!isNumber && !wholeDecimal.test(t)))
        return "n/a"
    var shown = t
    if (maxDecimals !== undefined) {
        var scale = Math.pow(10, maxDecimals)
        var rounded = Math.round(v * scale) / scale
        shown = String(isFinite(rounded) ? rounded : v)
    }
    return shown + (unit === undefined ? "" : unit)
}
