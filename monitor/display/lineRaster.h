#pragma once
#include <QPointF>
#include <QRect>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

// QPainter's raster engine draws an opaque solid pen of width 0 or 1 without
// antialiasing with its cosmetic stroker. This walks polylines the same way,
// pixel for pixel, but keeps the walk as runs, so that the pixels can be set
// later, in strips, by several threads at once.
namespace LineRaster
{

// Pixels along the major axis from 'from' up to 'to' (exclusive). Across it
// they sit at the 16.16 fixed-point position 'minor' at 'from', which moves by
// 'step' per pixel.
struct Run {
    int from;
    int to;
    int minor;
    int step;
    bool vertical;

    // Pixel bounds across the major axis.
    int minorFirst() const { return minor >> 16; }
    int minorLast() const { return (minor + (to - from - 1) * step) >> 16; }
    // The columns it sets pixels in, first and last.
    int left() const { return vertical ? std::min(minorFirst(), minorLast()) : from; }
    int right() const { return vertical ? std::max(minorFirst(), minorLast()) : to - 1; }
};

// Walks polylines as the stroker does inside 'clip', the painter's clip
// rectangle within the device ('caps': the pen's cap style is not flat).
class Walker
{
public:
    Walker(const QRect &clip, const QRect &device, bool caps);
    // Appends the runs of one polyline, drawn as QPainter::drawPolyline draws it.
    void polyline(const QPointF *points, int count, std::vector<Run> &runs);

private:
    struct Pixel {
        int x = INT_MIN;
        int y = INT_MIN;
    };

    bool clipLine(double &x1, double &y1, double &x2, double &y2);
    bool line(double x1, double y1, double x2, double y2, int caps, std::vector<Run> &runs);
    // The rest of line() in 26.6 fixed point, "y" along the major axis.
    template <bool vertical>
    bool walkMajor(int x1, int y1, int x2, int y2, int caps, bool didDraw, std::vector<Run> &runs);
    void lastPointOf(double x1, double y1, double x2, double y2);

    QRect m_clip;
    bool m_caps;
    double m_xmin, m_xmax, m_ymin, m_ymax;
    Pixel m_lastPixel;
    int m_lastDir = 0;
    bool m_lastAxisAligned = false;
};

// An image to set pixels in: 'pixels' is its first line, 'stride' its pixels
// per line. 'covered' has a bit per pixel, column by column ('columnWords'
// 64-bit words per column), set once the pixel is.
struct Target {
    unsigned *pixels;
    int stride;
    uint64_t *covered;
    int columnWords;
};

// Sets the pixels of 'runs' that lie in 'area' (within the walker's clip)
// and are not covered yet to 'color', and covers them. Filling curves last
// to first this way gives the picture of drawing them first to last, writes
// each pixel of the picture once, and skips covered rows 64 at a time.
void fillUncovered(const Run *runs, size_t count, unsigned color, const Target &target, const QRect &area);

} // namespace LineRaster
