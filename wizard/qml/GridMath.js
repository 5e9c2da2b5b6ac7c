.pragma library
// Grid arithmetic of the antenna-position and a-priori drawings.
//
// Values are laid on a square grid of `factor` intervals of `spacing`; the
// grid always holds the label 0 (the origin) and at least one interval, so an
// all-zero, all-negative or all-equal set of values still gives a drawable
// grid with finite coordinates.

// Spacing tables: [limit, spacing] pairs, ascending; `beyond` past the last.
var roverSpacings = { steps: [[20, 1], [100, 5], [200, 10], [500, 50], [1000, 100], [5000, 500]], beyond: 1000 }
var aprioriSpacings = { steps: [[20, 1], [200, 10], [500, 50], [1000, 100], [5000, 500], [50000, 5000]],
                        beyond: 50000 }

// Field text to number, C locale: "", "-", "." and anything unparsable count as 0.
function toNumber(text) {
    var t = String(text === undefined || text === null ? "" : text).trim()
    if (t === "")
        return 0
    var v = Number(t)
    return isFinite(v) ? v : 0
}

// True when the field text holds a value (neither empty nor a lone sign).
function hasValue(text) {
    var t = String(text === undefined || text === null ? "" : text).trim()
    return t !== "" && t !== "-" && t !== "." && t !== "-." && isFinite(Number(t))
}

function spacingFor(maxValue, minValue, table) {
    var a = Math.max(Math.abs(maxValue), Math.abs(minValue))
    for (var k = 0; k < table.steps.length; ++k) {
        if (a < table.steps[k][0])
            return table.steps[k][1]
    }
    return table.beyond
}

// Grid for a list of numbers: { spacing, below, above, factor, labels }.
function layout(values, table) {
    var maxV = 0, minV = 0
    if (values.length > 0) {
        maxV = values[0]
        minV = values[0]
        for (var k = 1; k < values.length; ++k) {
            maxV = Math.max(maxV, values[k])
            minV = Math.min(minV, values[k])
        }
    }
    var spacing = spacingFor(maxV, minV, table)
    var below = minV < 0 ? Math.round(Math.abs(minV) / spacing) : 0
    var above = maxV > 0 ? Math.round(maxV / spacing) : 0
    if (below + above < 1)
        above = 1
    var factor = below + above
    var labels = []
    for (var i = 0; i <= factor; ++i)
        labels.push((i - below) * spacing)
    return { spacing: spacing, below: below, above: above, factor: factor, labels: labels }
}

// Grid line index of a value rounded to the nearest multiple of the spacing
// (halves up), clamped into the grid.
function indexOf(grid, value) {
    var i = Math.round(value / grid.spacing) + grid.below
    return Math.max(0, Math.min(grid.factor, i))
}

// Label text: numbers shown in the C locale, without float noise.
function labelText(value) {
    return String(Math.round(value * 100) / 100)
}
