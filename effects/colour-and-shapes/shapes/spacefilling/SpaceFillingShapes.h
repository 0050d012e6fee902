#pragma once
// The geometry of the space filling's shapes: boxes of pixels, the exact
// inside tests of a square, a disc and a triangle, and per row the columns
// certainly inside and possibly inside a shape.

#include "platform/system/Simd.h"

#include <algorithm>
#include <cmath>

namespace pv::spacefilling {

struct Box {
    int x0, y0, x1, y1;
    bool empty() const { return x1 < x0 || y1 < y0; }
};

// ------------------------------------------------------------------ shape geometry

// Pixel centres are tested with each difference rounded to a float. Besides
// the exact test, each shape gives per row the pixel-centre band that is
// certainly inside (no test needed) and the band outside which nothing can be
// inside; the margins exceed every rounding effect of the exact test, so only
// pixels near the outline pay for it and the outcome is the same.
struct RowBand {
    double inLo = kHuge, inHi = -kHuge;   // certainly inside
    double outLo = -kHuge, outHi = kHuge; // possibly inside
    static constexpr double kHuge = 1e18;

    // Adds the constraint a t + b >= 0 (t the pixel-centre x, or its offset
    // from `origin`), certain beyond the margin `e` of the constraint's value.
    [[gnu::always_inline]] void Constrain(double a, double b, double e, double origin)
    {
        if (std::fabs(a) < 1e-12) {
            if (b >= e)
                return;
            inLo = kHuge, inHi = -kHuge;
            if (b <= -e)
                outLo = kHuge, outHi = -kHuge;
            return;
        }
        const double root = origin - b / a, band = e / std::fabs(a) + 1e-9;
        if (a > 0) {
            inLo = std::max(inLo, root + band);
            outLo = std::max(outLo, root - band);
        } else {
            inHi = std::min(inHi, root - band);
            outHi = std::min(outHi, root + band);
        }
    }
    void Start() { inLo = -kHuge, inHi = kHuge; }

    // Adds lo <= t <= hi, certain beyond `band`.
    [[gnu::always_inline]] void Between(double lo, double hi, double band)
    {
        inLo = std::max(inLo, lo + band);
        outLo = std::max(outLo, lo - band);
        inHi = std::min(inHi, hi - band);
        outHi = std::min(outHi, hi + band);
    }
};

struct SquareTest {
    float cx, cy, half, c, s;
    // Per-shape parts of the row bands: reciprocals of the constraint slopes
    // and the margins they turn into along x.
    double e, invC, invS, bandC, bandS;

    SquareTest(float x, float y, float h, float cosR, float sinR) : cx(x), cy(y), half(h), c(cosR), s(sinR)
    {
        e = 1e-5 * (double(half) + 1.0);
        invC = std::fabs(c) >= 1e-12f ? 1.0 / c : 0.0;
        invS = std::fabs(s) >= 1e-12f ? 1.0 / s : 0.0;
        bandC = e * std::fabs(invC) + 1e-9;
        bandS = e * std::fabs(invS) + 1e-9;
    }
    bool operator()(float px, float py) const
    {
        const float dx = px - cx, dy = py - cy;
        const float u = float(double(dx) * c + double(dy) * s);
        const float v = float(double(dy) * c - double(dx) * s);
        return half >= std::fabs(u) && half >= std::fabs(v);
    }
    [[gnu::always_inline]] RowBand Row(float py) const
    {
        const double dy = double(py - cy);
        RowBand r;
        r.Start();
        if (invC != 0.0) {
            // |u| <= half: cx + (-half - dy s) / c .. cx + (half - dy s) / c, ordered by the sign of c.
            const double a = cx + (-double(half) - dy * s) * invC, b = cx + (double(half) - dy * s) * invC;
            r.Between(std::min(a, b), std::max(a, b), bandC);
        } else {
            r.Constrain(-c, half - dy * s, e, cx);
            r.Constrain(c, half + dy * s, e, cx);
        }
        if (invS != 0.0) {
            // |v| <= half: v = dy c - dx s.
            const double a = cx + (dy * c - double(half)) * invS, b = cx + (dy * c + double(half)) * invS;
            r.Between(std::min(a, b), std::max(a, b), bandS);
        } else {
            r.Constrain(s, half - dy * c, e, cx);
            r.Constrain(-s, half + dy * c, e, cx);
        }
        return r;
    }
};

struct CircleTest {
    float cx, cy, half;
    bool operator()(float px, float py) const
    {
        const float dx = px - cx, dy = py - cy;
        return double(dx) * dx + double(dy) * dy <= double(half) * half;
    }
    [[gnu::always_inline]] RowBand Row(float py) const
    {
        const double dy = double(py - cy), q = double(half) * half - dy * dy;
        const double e = 1e-5 * (double(half) + 1.0) * (double(half) + 1.0), m = 1e-6 * (double(half) + 1.0);
        RowBand r;
        if (q + e <= 0) {
            r.outLo = RowBand::kHuge, r.outHi = -RowBand::kHuge;
            return r;
        }
        const double out = std::sqrt(q + e) + m;
        r.outLo = cx - out, r.outHi = cx + out;
        if (q - e > 0) {
            const double in = std::sqrt(q - e) - m;
            r.inLo = cx - in, r.inHi = cx + in;
        }
        return r;
    }
};

struct TriangleTest {
    float v0x, v0y, v1x, v1y, v2x, v2y;
    float half;
    double orientation; // +1 or -1: the sign of the edge functions inside
    TriangleTest(float cx, float cy, float h, float c, float s) : half(h)
    {
        v0x = float(cx + double(half) * c);
        v0y = float(cy + double(half) * s);
        v1x = float(cx + double(half) * (-0.5 * c - 0.8660254 * s));
        v1y = float(cy + double(half) * (-0.5 * s + 0.8660254 * c));
        v2x = float(cx + double(half) * (-0.5 * c + 0.8660254 * s));
        v2y = float(cy + double(half) * (-0.5 * s - 0.8660254 * c));
        orientation = Side(v2x, v2y, v0x, v0y, v1x, v1y) >= 0 ? 1.0 : -1.0;
    }
    static float Side(float px, float py, float ax, float ay, float bx, float by)
    {
        return float((double(px) - ax) * (double(by) - ay) - (double(bx) - ax) * (double(py) - ay));
    }
    bool operator()(float px, float py) const
    {
        const float d1 = Side(px, py, v0x, v0y, v1x, v1y);
        const float d2 = Side(px, py, v1x, v1y, v2x, v2y);
        const float d3 = Side(px, py, v2x, v2y, v0x, v0y);
        const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
        const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
        return !(neg && pos);
    }
    [[gnu::always_inline]] RowBand Row(float py) const
    {
        const double hh = double(half) + 2.0, e = 1e-6 * (1.0 + 30.0 * hh * hh);
        RowBand r;
        r.Start();
        auto edge = [&](float ax, float ay, float bx, float by) {
            const double a = orientation * (double(by) - ay);
            const double b = orientation * (-double(ax) * (double(by) - ay) - (double(bx) - ax) * (double(py) - ay));
            r.Constrain(a, b, e, 0.0);
        };
        edge(v0x, v0y, v1x, v1y);
        edge(v1x, v1y, v2x, v2y);
        edge(v2x, v2y, v0x, v0y);
        return r;
    }
};

// Pixel columns of a row band within [x0, x1]: candidates (possibly inside)
// and the certainly-inside part.
struct ColumnSpan {
    int from, to;     // possibly inside
    int inFrom, inTo; // certainly inside
};

// ceil(v - 0.5) and floor(v - 0.5) held to [lo - 1, hi + 1] (the bounds are
// whole, so holding first gives the same). With SSE4.1 the rounding is one
// instruction; the x86-64 baseline rounds from the truncating conversion
// instead of calling the library.
template <class S>
[[gnu::always_inline]] inline int FirstCentreAtOrAfter(double v, int lo, int hi)
{
    const double t = std::clamp(v - 0.5, double(lo) - 1.0, double(hi) + 1.0);
    if constexpr (S::kLevel >= simd::Level::Sse41) {
        return int(std::ceil(t));
    } else {
        const int i = int(t);
        return i + int(double(i) < t);
    }
}
template <class S>
[[gnu::always_inline]] inline int LastCentreAtOrBefore(double v, int lo, int hi)
{
    const double t = std::clamp(v - 0.5, double(lo) - 1.0, double(hi) + 1.0);
    if constexpr (S::kLevel >= simd::Level::Sse41) {
        return int(std::floor(t));
    } else {
        const int i = int(t);
        return i - int(double(i) > t);
    }
}

// S is the instruction set of the function this is inlined into (SSE4.1 code
// only inside a function built for it).
template <class S = simd::Sse2>
[[gnu::always_inline]] inline ColumnSpan Columns(const RowBand& r, int x0, int x1)
{
    return {std::max(x0, FirstCentreAtOrAfter<S>(r.outLo, x0, x1)),
            std::min(x1, LastCentreAtOrBefore<S>(r.outHi, x0, x1)), FirstCentreAtOrAfter<S>(r.inLo, x0, x1),
            LastCentreAtOrBefore<S>(r.inHi, x0, x1)};
}

} // namespace pv::spacefilling
