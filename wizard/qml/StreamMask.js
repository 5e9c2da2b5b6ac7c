.pragma library
// Correction-stream paths (user:password@host:port/mountpoint) are shown with
// the password masked, one bullet per character, so the shown text and the
// real text stay aligned position by position. The real text is what is
// stored and sent.

var bullet = "\u2022"

// `text` with the characters of `range` ({begin, end}, the password's place
// as the one split of a path reads it) shown as bullets; an empty range (no
// password yet) shows the text in full.
function mask(text, range) {
    var t = String(text === undefined || text === null ? "" : text)
    if (!range || range.begin === undefined)
        return t
    var bullets = ""
    for (var i = range.begin; i < range.end; ++i)
        bullets += bullet
    return t.slice(0, range.begin) + bullets + t.slice(range.end)
}

// Whether the selection [from, to) takes in a masked character: copying or
// cutting it would put bullets, not the password, on the clipboard.
function selectionMasked(range, from, to) {
    if (!range || range.begin === undefined || from === to)
        return false
    return from < range.end && to > range.begin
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
// its real characters, the masked password included. `from`, when given, is
// where a paste went in: pasted bullets that happen to line up with the
// shown ones are pasted text, not the password left alone.
function applyEdit(before, real, after, cursor, from) {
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
    if (from !== undefined && from >= 0)
        prefix = Math.min(prefix, from)
    if (after.slice(after.length - suffix) !== before.slice(before.length - suffix))
        return after
    return real.slice(0, prefix) + after.slice(prefix, cursor) + real.slice(before.length - suffix)
}
