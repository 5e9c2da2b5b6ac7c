#include "lineRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace LineRaster
{

namespace
{

enum Direction {
    NoDirection = 0,
    TopToBottom = 0x1,
    BottomToTop = 0x2,
    LeftToRight = 0x4,
    RightToLeft = 0x8,
    VerticalMask = 0x3,
    HorizontalMask = 0xc,
};

enum Caps {
    NoCaps = 0,
    CapBegin = 0x1,
    CapEnd = 0x2,
};

// The stroker's fixed-point steps: positions in 26.6, slopes in 16.16.
inline int toF26Dot6(double v)
{
    return int(v * 64.);
}

// Integer division, truncated, by way of one double division, which takes
// half the time of idiv: below 2^53 the quotient of two integers never
// rounds across a whole number, so truncating it gives the integer quotient.
inline int64_t truncDiv(int64_t x, int y)
{
    return int64_t(double(x) / double(y));
}

// The slope of a walk: |x| <= y on every call, so the quotient fits an int.
inline int fixedDiv16(int x, int y)
{
    return int(truncDiv(int64_t(x) * (1 << 16), y));
}

inline int swapCaps(int caps)
{
    return ((caps & CapBegin) << 1) | ((caps & CapEnd) >> 1);
}

// A square cap reaches half a pixel beyond the end point.
inline void capAdjust(int caps, int &from, int &to, int &minor, int step)
{
    if (caps & CapBegin) {
        from -= 32;
        minor -= step >> 1;
    }
    if (caps & CapEnd)
        to += 32;
}

} // namespace

Walker::Walker(const QRect &clip, const QRect &device, bool caps)
    : m_clip(clip), m_caps(caps), m_xmin(device.left() - 1), m_xmax(device.right() + 2),
      m_ymin(device.top() - 1), m_ymax(device.bottom() + 2)
{
}

// Rough clipping in floating point, a pixel outside the clip, keeps the fixed-point walk from overflowing.
bool Walker::clipLine(double &x1, double &y1, double &x2, double &y2)
{
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return true;
    // One axis (a) of the segment into [lo, hi], the other (b) moved along;
    // false when the segment lies wholly beyond. x first, then y.
    const auto clipAxis = [this](double &a1, double &b1, double &a2, double &b2, double lo, double hi) {
        if (a1 < lo) {
            if (a2 <= lo)
                return false;
            b1 += (b2 - b1) / (a2 - a1) * (lo - a1);
            a1 = lo;
        } else if (a1 > hi) {
            if (a2 >= hi)
                return false;
            b1 += (b2 - b1) / (a2 - a1) * (hi - a1);
            a1 = hi;
        }
        if (a2 < lo) {
            m_lastPixel.x = INT_MIN;
            b2 += (b2 - b1) / (a2 - a1) * (lo - a2);
            a2 = lo;
        } else if (a2 > hi) {
            m_lastPixel.x = INT_MIN;
            b2 += (b2 - b1) / (a2 - a1) * (hi - a2);
            a2 = hi;
        }
        return true;
    };
    if (clipAxis(x1, y1, x2, y2, m_xmin, m_xmax) && clipAxis(y1, x1, y2, x2, m_ymin, m_ymax))
        return false;
    m_lastPixel.x = INT_MIN;
    return true;
}

// One segment. Returns whether the next segment starts at this one's end:
// a segment shorter than a pixel is dropped and the next one starts where it did.
bool Walker::line(double rx1, double ry1, double rx2, double ry2, int caps, std::vector<Run> &runs)
{
    const bool didDraw = std::abs(rx2 - rx1) + std::abs(ry2 - ry1) >= 1.0;
    if (clipLine(rx1, ry1, rx2, ry2))
        return true;

    int x1 = toF26Dot6(rx1);
    int y1 = toF26Dot6(ry1);
    int x2 = toF26Dot6(rx2);
    int y2 = toF26Dot6(ry2);
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);

    // The walk is written once for the vertical case: a horizontal segment
    // runs through it with x and y exchanged.
    if (dx < dy)
        return walkMajor<true>(x1, y1, x2, y2, caps, didDraw, runs);
    if (!dx)
        return true;
    return walkMajor<false>(y1, x1, y2, x2, caps, didDraw, runs);
}

template <bool vertical>
bool Walker::walkMajor(int x1, int y1, int x2, int y2, int caps, bool didDraw, std::vector<Run> &runs)
{
    Pixel last = m_lastPixel;
    const int forward = vertical ? TopToBottom : LeftToRight;
    const int backward = vertical ? BottomToTop : RightToLeft;
    const int mask = vertical ? VerticalMask : HorizontalMask;
    // Below, "y" is along the major axis and "x" across it.
    auto across = [](const Pixel &p) { return vertical ? p.x : p.y; };
    auto along = [](const Pixel &p) { return vertical ? p.y : p.x; };
    auto pixel = [](int a, int m) { return vertical ? Pixel{a, m} : Pixel{m, a}; };

    int dir = forward;
    bool swapped = false;
    if (y1 > y2) {
        swapped = true;
        std::swap(y1, y2);
        std::swap(x1, x2);
        caps = swapCaps(caps);
        dir = backward;
    }
    const int xinc = fixedDiv16(x2 - x1, y2 - y1);
    int x = x1 * (1 << 10);

    if ((m_lastDir ^ mask) == dir)
        caps |= swapped ? CapEnd : CapBegin;

    capAdjust(caps, y1, y2, x, xinc);

    int y = (y1 + 32) >> 6;
    int ys = (y2 + 32) >> 6;
    const int round = (xinc > 0) ? 32 : 0;
    // The begin cap may round the start away from the previous segment's last pixel: round back.
    if ((caps & CapBegin) && along(m_lastPixel) == y + 1)
        ++y;

    if (y != ys) {
        x += ((y * (1 << 6)) + round - y1) * xinc >> 6;

        // First and last pixel, for dropout control against the previous segment.
        Pixel first = pixel(x >> 16, y);
        last = pixel((x + (ys - y - 1) * xinc) >> 16, ys - 1);
        if (swapped)
            std::swap(first, last);

        const bool axisAligned = std::abs(xinc) < (1 << 14);
        if (m_lastPixel.x > INT_MIN) {
            const int lastAcross = across(m_lastPixel), lastAlong = along(m_lastPixel);
            const int firstAcross = across(first), firstAlong = along(first);
            if (firstAcross == lastAcross && firstAlong == lastAlong) {
                // the previous segment set this pixel already
                if (swapped) {
                    --ys;
                } else {
                    ++y;
                    x += xinc;
                }
            } else if (m_lastDir != dir &&
                       (((axisAligned && m_lastAxisAligned) && lastAcross != firstAcross &&
                         lastAlong != firstAlong) ||
                        (std::abs(lastAcross - firstAcross) > 1 || std::abs(lastAlong - firstAlong) > 1))) {
                // a pixel missing at the corner
                if (swapped) {
                    ++ys;
                } else {
                    --y;
                    x -= xinc;
                }
            } else if (m_lastDir == dir && std::abs(m_lastPixel.x - first.x) <= 1 &&
                       std::abs(m_lastPixel.y - first.y) > 1) {
                // (in screen x and y for both orientations, as the stroker has it)
                x += xinc >> 1;
                const int lastAcrossNow = swapped ? (x >> 16) : ((x + (ys - y - 1) * xinc) >> 16);
                last = pixel(lastAcrossNow, along(last));
            }
        }
        m_lastDir = dir;
        m_lastAxisAligned = axisAligned;

        // The stroker sets at least one pixel once it gets here.
        runs.push_back(Run{y, std::max(ys, y + 1), x, xinc, vertical});
        m_lastPixel = last;
        return true;
    }
    m_lastPixel = last;
    return didDraw;
}

// The state the closing segment of a closed polyline leaves, as if it had been drawn first.
void Walker::lastPointOf(double rx1, double ry1, double rx2, double ry2)
{
    m_lastPixel = Pixel();
    if (clipLine(rx1, ry1, rx2, ry2))
        return;

    int x1 = toF26Dot6(rx1);
    int y1 = toF26Dot6(ry1);
    int x2 = toF26Dot6(rx2);
    int y2 = toF26Dot6(ry2);
    const int dx = std::abs(x2 - x1);
    const int dy = std::abs(y2 - y1);

    const bool vertical = dx < dy;
    if (!vertical) {
        if (!dx)
            return;
        std::swap(x1, y1);
        std::swap(x2, y2);
    }
    auto pixel = [vertical](int a, int m) { return vertical ? Pixel{a, m} : Pixel{m, a}; };
    bool swapped = false;
    if (y1 > y2) {
        swapped = true;
        std::swap(y1, y2);
        std::swap(x1, x2);
    }
    const int xinc = fixedDiv16(x2 - x1, y2 - y1);
    int x = x1 * (1 << 10);
    const int y = (y1 + 32) >> 6;
    const int ys = (y2 + 32) >> 6;
    if (y != ys) {
        x += ((y * (1 << 6)) + (xinc > 0 ? 32 : 0) - y1) * xinc >> 6;
        if (swapped) {
            m_lastPixel = pixel(x >> 16, y);
            m_lastDir = vertical ? BottomToTop : RightToLeft;
        } else {
            m_lastPixel = pixel((x + (ys - y - 1) * xinc) >> 16, ys - 1);
            m_lastDir = vertical ? TopToBottom : LeftToRight;
        }
        m_lastAxisAligned = std::abs(xinc) < (1 << 14);
    }
}

void Walker::polyline(const QPointF *points, int count, std::vector<Run> &runs)
{
    if (count < 2)
        return;
    m_lastPixel = Pixel();
    m_lastDir = NoDirection;
    m_lastAxisAligned = false;
    QPointF p = points[0];
    const QPointF &end = points[count - 1];
    // Exactly equal ends close the polyline: no caps, and the first segment joins the last.
    const bool closed = p.x() == end.x() && p.y() == end.y();
    int caps = (!closed && m_caps) ? CapBegin : NoCaps;
    if (closed) {
        const QPointF &before = count > 2 ? points[count - 2] : end;
        lastPointOf(before.x(), before.y(), p.x(), p.y());
    }
    for (int i = 1; i < count; ++i) {
        const QPointF &p2 = points[i];
        if (!closed && m_caps && i == count - 1)
            caps |= CapEnd;
        // A segment too short to set a pixel is dropped: the next one starts
        // where it did (except after the first segment, and the closing one).
        if (line(p.x(), p.y(), p2.x(), p2.y(), caps, runs) || i == 1 || (closed && i == count - 1))
            p = p2;
        caps = NoCaps;
    }
}

namespace
{

// Rows 'from' up to 'to' (exclusive) of column 'x': sets those not covered yet.
inline void fillColumn(const Target &target, unsigned color, int x, int from, int to)
{
    uint64_t *column = target.covered + ptrdiff_t(x) * target.columnWords;
    for (int word = from >> 6, lastWord = (to - 1) >> 6; word <= lastWord; ++word) {
        const int base = word << 6;
        const int lo = std::max(from, base) - base, hi = std::min(to, base + 64) - base;
        const uint64_t rows =
            (hi == 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1);
        uint64_t fresh = rows & ~column[word];
        column[word] |= rows;
        while (fresh) {
            const int row = base + __builtin_ctzll(fresh);
            target.pixels[ptrdiff_t(row) * target.stride + x] = color;
            fresh &= fresh - 1;
        }
    }
}

} // namespace

void fillUncovered(const Run *runs, size_t count, unsigned color, const Target &target, const QRect &area)
{
    const int left = area.left(), right = area.right(), top = area.top(), bottom = area.bottom();
    for (size_t i = 0; i < count; ++i) {
        const Run &r = runs[i];
        if (r.right() < left || r.left() > right)
            continue;
        if (r.vertical) {
            const int from = std::max(r.from, top), to = std::min(r.to, bottom + 1);
            if (from >= to)
                continue;
            // Rows of one column at a time: where the run leaves a column follows from its slope.
            // (Positions stay far below 2^31 in 16.16: the walk keeps to the device.)
            const int step = r.step;
            const int minor = r.minor + (from - r.from) * step;
            const int n = to - from;
            const int lastX = (minor + (n - 1) * step) >> 16;
            for (int k = 0; k < n;) {
                const int x = (minor + k * step) >> 16;
                int end = n;
                if (x == lastX)
                    end = n;
                else if (step > 0)
                    end = std::min(n, int(truncDiv((x + 1) * 65536 - 1 - minor, step)) + 1);
                else if (step < 0)
                    end = std::min(n, int(truncDiv(minor - x * 65536, -step)) + 1);
                if (x >= left && x <= right)
                    fillColumn(target, color, x, from + k, from + end);
                k = end;
            }
        } else {
            const int a = r.minorFirst(), b = r.minorLast();
            if (std::max(a, b) < top || std::min(a, b) > bottom)
                continue;
            const int from = std::max(r.from, left), to = std::min(r.to, right + 1);
            int minor = r.minor + (from - r.from) * r.step;
            for (int x = from; x < to; ++x, minor += r.step) {
                const int y = minor >> 16;
                if (y >= top && y <= bottom)
                    fillColumn(target, color, x, y, y + 1);
            }
        }
    }
}

} // namespace LineRaster
