.pragma library
// Correction-stream paths (user:password@host:port/mountpoint) are shown with
// the password masked, one bullet per character, so the shown text and the
// real text stay aligned position by position. The real text is what is
// stored and sent.

var bullet = "\u2022"

// The password's range [begin, end) in `text`, or null when it has none: the
// text between the user name's ":" and the last "@". A path whose first ":"
// comes after its "@" ("user@host:2101/mount") or that has no "@" at all has
// no password and is shown in full.
function passwordRange(text) {
    var t = String(text === undefined || text === null ? "" : text)
    var at = t.lastIndexOf("@")
    if (at < 0)
        return null
    var colon = t.indexOf(":")
    if (colon < 0 || colon > at)
        return null
    return { begin: colon + 1, end: at }
}

function mask(text) {
    var t = String(text === undefined || text === null ? "" : text)
    var r = passwordRange(t)
    if (!r)
        return t
    var bullets = ""
    for (var i = r.begin; i < r.end; ++i)
        bullets += bullet
    return t.slice(0, r.begin) + bullets + t.slice(r.end)
}

function commonPrefix(a, b) {
    var n = Math.min(a.length, b.length)
    var i = 0
    while (i < n && a.charAt(i) === b.charAt(i))
        ++i
    return i
}

// The real text after the user edited the shown text `before` (the mask of
// `real`) into `after`, with the cursor at `cursor` behind the typed text.
// Whatever the user typed is taken as typed; what the user left alone keeps
// its real characters, the masked password included.
function applyEdit(before, real, after, cursor) {
    before = String(before)
    real = String(real)
    after = String(after)
    if (before.length !== real.length)
        return after
    cursor = Math.max(0, Math.min(after.length, cursor))
    var suffix = after.length - cursor
    if (suffix > before.length)
        return after
    var prefix = Math.min(commonPrefix(before, after), cursor, before.length - suffix)
    if (after.slice(after.length - suffix) !== before.slice(before.length - suffix))
        return after
    return real.slice(0, prefix) + after.slice(prefix, cursor) + real.slice(before.length - suffix)
}
