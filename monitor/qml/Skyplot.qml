import QtQuick 2.15
import QtQuick.Controls 2.15

// Sky plot: satellites at azimuth and elevation, one shape per system, filled
// by signal strength when the solution uses them.
Item {
    id: skyplot
    width: 300
    height: 500

    property int numElevCircles: 2
    property int numAzimLines: 4
    property real tow: NaN
    property color color: "black"
    property real lineWidth: 0.8
    property int labelFontsize: 19
    property color labelColor: "black"
    property real satShapeSize: 20.0
    property real satShapeLineWidth: 1.0
    property int minCn0: 20
    property int maxCn0: 50
    property int legendFontSize: 14
    property color legendColor: "black"
    property string fontType: "Arial"
    property color headerFontColor: "black"
    property int headerFontSize: 22
    property color fillColor: "transparent"
    property int skyplotDiameter: 0.86 * width
    property var filter2: null
    property int frequency: 1
    property int numGpsSats: 0
    property int numGloSats: 0
    property int numGalSats: 0
    property int numBeiSats: 0
    property int numSbaSats: 0
    property int numUnkSats: 0
    property var usedSatellites: []
    property var unusedSatellites: []
    // Source whose reference baseline marks the REF satellites without a filter.
    property var tuk: null
    property point skyplotCenter: Qt.point((satShapeSize + skyplotDiameter) / 2, skyplotDiameter / 2 + 20)
    // The canvas takes installed family names only; the alias "Arial" is
    // resolved through the font system first.
    readonly property string arialFace: arialProbe.fontInfo.family
    readonly property int totalInUse: numGpsSats + numGloSats + numGalSats + numBeiSats + numSbaSats + numUnkSats

    Text {
        id: arialProbe
        visible: false
        font.family: "Arial"
    }

    onTowChanged: satelliteCanvas.redraw()
    onFrequencyChanged: satelliteCanvas.redraw()

    // Hue from red (weak) to green (strong) over minCn0 ... maxCn0.
    function cn0Color(cn0) {
        var h
        if (cn0 < minCn0)
            h = 0
        else if (cn0 > maxCn0)
            h = 120 / 360
        else
            h = 120 / 360 * (cn0 - minCn0) / (maxCn0 - minCn0)
        return Qt.hsla(h, 1, 0.5, 1)
    }

    // Draws one satellite shape of size s centred on (x, y).
    function drawShape(ctx, gnssId, x, y, s, fill, outline) {
        var k = Math.pow(3, 0.25)
        ctx.beginPath()
        if (gnssId === globals.gps) {
            ctx.arc(x, y, 0.5 * k / Math.sqrt(Math.PI) * s, 0, 2 * Math.PI)
        } else if (gnssId === globals.glonass) {
            var a = 0.5 * k * s
            ctx.rect(x - a / 2, y - a / 2, a, a)
        } else if (gnssId === globals.galileo) {
            ctx.moveTo(x - s / 2, y + s * Math.sqrt(1 / 12))
            ctx.lineTo(x + s / 2, y + s * Math.sqrt(1 / 12))
            ctx.lineTo(x, y - (Math.sqrt(3) / 2 - Math.sqrt(1 / 12)) * s)
            ctx.closePath()
        } else if (gnssId === globals.sbas) {
            var d = 0.5 * k * s / Math.SQRT2
            ctx.moveTo(x, y - d)
            ctx.lineTo(x + d, y)
            ctx.lineTo(x, y + d)
            ctx.lineTo(x - d, y)
            ctx.closePath()
        } else if (gnssId === globals.beidou) {
            var l = 0.75 * s / 2
            for (var i = 0; i < 3; ++i) {
                var ang = i * Math.PI / 3
                ctx.moveTo(x - l * Math.cos(ang), y - l * Math.sin(ang))
                ctx.lineTo(x + l * Math.cos(ang), y + l * Math.sin(ang))
            }
            ctx.save()
            ctx.lineWidth = 4
            ctx.lineCap = "round"
            ctx.strokeStyle = outline ? outline : (fill ? fill : "transparent")
            ctx.stroke()
            ctx.restore()
            return
        } else {
            ctx.save()
            ctx.font = "bold " + Math.round(s) + "px '" + arialFace + "'"
            ctx.textAlign = "center"
            ctx.textBaseline = "middle"
            ctx.fillStyle = fill ? fill : "transparent"
            ctx.fillText("?", x, y)
            ctx.restore()
            return
        }
        if (fill) {
            ctx.fillStyle = fill
            ctx.fill()
        }
        if (outline) {
            ctx.strokeStyle = outline
            ctx.stroke()
        }
    }

    Column {
        Item {
            id: titleBox
            x: -10
            width: skyplot.width
            height: 30
            Text {
                objectName: "totalInUseText"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                text: "Total in use:  " + skyplot.totalInUse
                font.pixelSize: skyplot.headerFontSize
                font.family: skyplot.fontType
                color: skyplot.headerFontColor
            }
        }

        Item {
            width: skyplot.width
            height: skyplot.skyplotCenter.y + (skyplot.skyplotDiameter + skyplot.satShapeSize) / 2 + 4

            Canvas {
                id: gridCanvas
                anchors.fill: parent
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    var c = skyplot.skyplotCenter
                    var dia = skyplot.skyplotDiameter
                    ctx.lineWidth = skyplot.lineWidth
                    ctx.strokeStyle = skyplot.color
                    for (var i = skyplot.numElevCircles; i >= 1; --i) {
                        ctx.beginPath()
                        ctx.arc(c.x, c.y, i * dia / (2 * skyplot.numElevCircles), 0, 2 * Math.PI)
                        if (i === skyplot.numElevCircles) {
                            ctx.fillStyle = skyplot.fillColor
                            ctx.fill()
                        }
                        ctx.stroke()
                    }
                    for (var k = 0; k < skyplot.numAzimLines; ++k) {
                        var a = k * Math.PI / skyplot.numAzimLines
                        var dx = Math.cos(a) * dia / 2
                        var dy = Math.sin(a) * dia / 2
                        ctx.beginPath()
                        ctx.moveTo(c.x - dx + 0.5, c.y - dy + 0.5)
                        ctx.lineTo(c.x + dx + 0.5, c.y + dy + 0.5)
                        ctx.stroke()
                    }
                }
            }

            Canvas {
                id: satelliteCanvas
                objectName: "satelliteCanvas"
                anchors.fill: parent

                function redraw() {
                    if (available) {
                        var ctx = getContext("2d")
                        if (ctx)
                            ctx.reset()
                    }
                    requestPaint()
                }

                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    var used = skyplot.usedSatellites ? skyplot.usedSatellites : []
                    var unused = skyplot.unusedSatellites ? skyplot.unusedSatellites : []
                    var b = skyplot.filter2 ? skyplot.filter2.baselinePtr
                                            : (skyplot.tuk ? skyplot.tuk.getRtkBaseline() : null)
                    var counts = { gps: 0, glo: 0, gal: 0, bei: 0, sba: 0, unk: 0 }
                    var s = skyplot.satShapeSize
                    var c = skyplot.skyplotCenter
                    var dia = skyplot.skyplotDiameter
                    var drawn = []
                    ctx.lineWidth = skyplot.satShapeLineWidth

                    var all = []
                    for (var i = 0; i < used.length; ++i)
                        all.push({ sat: used[i], fromUsed: true })
                    for (var j = 0; j < unused.length; ++j)
                        all.push({ sat: unused[j], fromUsed: false })

                    for (var n = 0; n < all.length; ++n) {
                        var sat = all[n].sat
                        if (!sat || !sat.hasValidPos())
                            continue
                        var q = sat.skyplotCoordinate()
                        var x = c.x + (q.x - 0.5) * dia
                        var y = c.y + (q.y - 0.5) * dia
                        var t = sat.getTracking(1, skyplot.frequency)
                        var isRef = b ? b.isRefSat(sat) : false
                        var asUsed = (all[n].fromUsed || isRef) && t !== null && used.length > 0
                        if (asUsed) {
                            var fill = skyplot.cn0Color(t.cn0)
                            skyplot.drawShape(ctx, sat.gnssId, x, y, s, fill,
                                              sat.gnssId === globals.beidou ? fill : null)
                            if (sat.gnssId === globals.gps) counts.gps++
                            else if (sat.gnssId === globals.glonass) counts.glo++
                            else if (sat.gnssId === globals.galileo) counts.gal++
                            else if (sat.gnssId === globals.beidou) counts.bei++
                            else if (sat.gnssId === globals.sbas) counts.sba++
                            else counts.unk++
                        } else {
                            skyplot.drawShape(ctx, sat.gnssId, x, y, s, null, "white")
                        }
                        drawn.push({ sat: sat, x: x, y: y, isRef: isRef })
                    }

                    // Labels last, so no shape covers one. All numbers first,
                    // then all marks: one font each per picture, since every
                    // font change costs a font look-up (all labels share one colour).
                    ctx.fillStyle = skyplot.labelColor
                    ctx.textAlign = "left"
                    ctx.font = skyplot.labelFontsize + "px '" + skyplot.arialFace + "'"
                    ctx.textBaseline = "alphabetic"
                    var marks = []
                    for (var m = 0; m < drawn.length; ++m) {
                        var e = drawn[m]
                        ctx.fillText(String(e.sat.svId), e.x + 0.35 * s, e.y)
                        if (b && e.isRef)
                            marks.push({ text: "REF", x: e.x, y: e.y })
                        else if (b && b.isUnlSat(e.sat))
                            marks.push({ text: "UNL", x: e.x, y: e.y })
                    }
                    if (marks.length > 0) {
                        ctx.font = Math.round(0.6364 * skyplot.labelFontsize) + "px '" + skyplot.arialFace + "'"
                        ctx.textBaseline = "top"
                        for (var k = 0; k < marks.length; ++k)
                            ctx.fillText(marks[k].text, marks[k].x + 0.35 * s, marks[k].y)
                    }

                    skyplot.numGpsSats = counts.gps
                    skyplot.numGloSats = counts.glo
                    skyplot.numGalSats = counts.gal
                    skyplot.numBeiSats = counts.bei
                    skyplot.numSbaSats = counts.sba
                    skyplot.numUnkSats = counts.unk
                }
            }
        }

        Item {
            width: skyplot.width
            height: 40
            Text {
                id: signalText
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Signal (dB-Hz):    " + skyplot.minCn0 + "  "
                font.pixelSize: skyplot.legendFontSize
                font.family: skyplot.fontType
                color: "white"
            }
            Rectangle {
                id: cn0Bar
                x: signalText.x + 166
                width: 80
                height: signalText.height
                anchors.verticalCenter: parent.verticalCenter
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: skyplot.cn0Color(skyplot.minCn0) }
                    GradientStop { position: 0.2; color: skyplot.cn0Color(skyplot.minCn0 + 0.2 * (skyplot.maxCn0 - skyplot.minCn0)) }
                    GradientStop { position: 0.4; color: skyplot.cn0Color(skyplot.minCn0 + 0.4 * (skyplot.maxCn0 - skyplot.minCn0)) }
                    GradientStop { position: 0.6; color: skyplot.cn0Color(skyplot.minCn0 + 0.6 * (skyplot.maxCn0 - skyplot.minCn0)) }
                    GradientStop { position: 0.8; color: skyplot.cn0Color(skyplot.minCn0 + 0.8 * (skyplot.maxCn0 - skyplot.minCn0)) }
                    GradientStop { position: 1.0; color: skyplot.cn0Color(skyplot.maxCn0) }
                }
            }
            Text {
                // After the bar's end, so the two never overlap.
                x: cn0Bar.x + cn0Bar.width
                anchors.verticalCenter: parent.verticalCenter
                text: "  " + skyplot.maxCn0
                font.pixelSize: skyplot.legendFontSize
                font.family: skyplot.fontType
                color: "white"
            }
        }

        Item {
            width: skyplot.width
            height: 45
            Row {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Frequency ID:         "
                    font.pixelSize: skyplot.legendFontSize
                    font.family: skyplot.fontType
                    color: "white"
                }
                ButtonGroup { id: frequencyGroup }
                WhiteRadioButton {
                    objectName: "frequency1"
                    anchors.verticalCenter: parent.verticalCenter
                    ButtonGroup.group: frequencyGroup
                    checked: true
                    text: "1  "
                    onCheckedChanged: if (checked) skyplot.frequency = 1
                }
                WhiteRadioButton {
                    objectName: "frequency2"
                    anchors.verticalCenter: parent.verticalCenter
                    ButtonGroup.group: frequencyGroup
                    text: "2"
                    onCheckedChanged: if (checked) skyplot.frequency = 2
                }
            }
        }

        Item {
            x: -10
            width: skyplot.width
            height: 70
            Canvas {
                id: legendCanvas
                anchors.fill: parent
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    var s = skyplot.satShapeSize
                    ctx.lineWidth = skyplot.satShapeLineWidth
                    var rows = [0, 22, 44]
                    var ids = [[globals.gps, globals.glonass, globals.galileo],
                               [globals.sbas, globals.beidou, -1]]
                    var cols = [50, 170]
                    for (var col = 0; col < 2; ++col) {
                        for (var r = 0; r < 3; ++r) {
                            var id = ids[col][r]
                            var x = cols[col]
                            var y = rows[r] + s / 2
                            if (id === -1)
                                skyplot.drawShape(ctx, 0, x, y, s, skyplot.legendColor, null)
                            else
                                skyplot.drawShape(ctx, id, x, y, 0.8 * s, null, skyplot.legendColor)
                        }
                    }
                }
            }
            Repeater {
                model: [
                    { col: 0, row: 0, text: "GPS  ", count: skyplot.numGpsSats },
                    { col: 0, row: 1, text: "GLONASS  ", count: skyplot.numGloSats },
                    { col: 0, row: 2, text: "Galileo  ", count: skyplot.numGalSats },
                    { col: 1, row: 0, text: "SBAS  ", count: skyplot.numSbaSats },
                    { col: 1, row: 1, text: "Beidou  ", count: skyplot.numBeiSats },
                    { col: 1, row: 2, text: "Unknown  ", count: skyplot.numUnkSats }
                ]
                Text {
                    objectName: "legend_" + modelData.text.trim()
                    x: [50, 170][modelData.col] + 0.6 * skyplot.satShapeSize
                    y: [0, 22, 44][modelData.row] + skyplot.satShapeSize / 2 - height / 2
                    text: modelData.text + modelData.count
                    font.pixelSize: skyplot.legendFontSize
                    font.family: skyplot.fontType
                    color: skyplot.legendColor
                }
            }
        }
    }
}
