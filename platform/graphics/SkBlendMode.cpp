/*
 * Blends premultiplied 32-bit pixels for every SkBlendMode and maps modes to QPainter composition
 * modes where the formulas agree. BlendSpan is the entry point for spans. It has integer paths for
 * SrcOver, Src, DstIn and Dst, and sends every other mode through a table of per-mode loops built
 * at compile time. In those loops, eight separable modes run as SSE arithmetic on four lanes, and
 * the rest convert each pixel to floats for BlendFloat. Partial coverage always lerps from the
 * destination toward the fully blended result.
 */
#include "platform/graphics/SkBlendMode.h"

#include "platform/graphics/PixelMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace pv {

// Modulate, Hue, Saturation, Color and Luminosity also give nullopt, so any caller that gets no
// value must blend through BlendSpan instead.
std::optional<QPainter::CompositionMode> QtCompositionMode(SkBlendMode mode)
{
    // ColorDodge, ColorBurn and SoftLight are missing on purpose: QPainter's
    // formulas for them differ from the W3C ones (burning white with black
    // gives black there, white here), so the layer computes them itself.
    using C = QPainter::CompositionMode;
    switch (mode) {
    case SkBlendMode::kClear: return C::CompositionMode_Clear;
    case SkBlendMode::kSrc: return C::CompositionMode_Source;
    case SkBlendMode::kDst: return C::CompositionMode_Destination;
    case SkBlendMode::kSrcOver: return C::CompositionMode_SourceOver;
    case SkBlendMode::kDstOver: return C::CompositionMode_DestinationOver;
    case SkBlendMode::kSrcIn: return C::CompositionMode_SourceIn;
    case SkBlendMode::kDstIn: return C::CompositionMode_DestinationIn;
    case SkBlendMode::kSrcOut: return C::CompositionMode_SourceOut;
    case SkBlendMode::kDstOut: return C::CompositionMode_DestinationOut;
    case SkBlendMode::kSrcATop: return C::CompositionMode_SourceAtop;
    case SkBlendMode::kDstATop: return C::CompositionMode_DestinationAtop;
    case SkBlendMode::kXor: return C::CompositionMode_Xor;
    case SkBlendMode::kPlus: return C::CompositionMode_Plus;
    case SkBlendMode::kScreen: return C::CompositionMode_Screen;
    case SkBlendMode::kOverlay: return C::CompositionMode_Overlay;
    case SkBlendMode::kDarken: return C::CompositionMode_Darken;
    case SkBlendMode::kLighten: return C::CompositionMode_Lighten;
    case SkBlendMode::kHardLight: return C::CompositionMode_HardLight;
    case SkBlendMode::kDifference: return C::CompositionMode_Difference;
    case SkBlendMode::kExclusion: return C::CompositionMode_Exclusion;
    case SkBlendMode::kMultiply: return C::CompositionMode_Multiply;
    default: return std::nullopt;
    }
}

const char* SkBlendModeName(SkBlendMode mode)
{
    // Indexed by the enum value, so this list must follow the SkBlendMode order exactly.
    static const char* const names[kSkBlendModeCount] = {
        "Clear",    "Src",     "Dst",        "SrcOver",   "DstOver",   "SrcIn",     "DstIn",      "SrcOut",
        "DstOut",   "SrcATop", "DstATop",    "Xor",       "Plus",      "Modulate",  "Screen",     "Overlay",
        "Darken",   "Lighten", "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
        "Multiply", "Hue",     "Saturation", "Color",     "Luminosity"};
    const int i = int(mode);
    // Out-of-range values, such as a mode cast from a bad integer, give "Unknown" instead of
    // reading past the table.
    return i >= 0 && i < kSkBlendModeCount ? names[i] : "Unknown";
}

// False marks the modes where a fully transparent source still changes dst: each of them turns it
// fully transparent. For example, DstIn gives d * sa = 0 and Modulate gives s * d = 0. A caller
// may skip transparent source areas only when this returns true.
bool BlendLeavesDstForTransparentSrc(SkBlendMode mode)
{
    switch (mode) {
    case SkBlendMode::kClear:
    case SkBlendMode::kSrc:
    case SkBlendMode::kSrcIn:
    case SkBlendMode::kDstIn:
    case SkBlendMode::kSrcOut:
    case SkBlendMode::kDstATop:
    case SkBlendMode::kModulate: return false;
    default: return true;
    }
}

namespace {

// Lanes of one premultiplied pixel, 0..1.
struct Px {
    // Same lane order as the bytes of a pixel, low byte first, as ToPx and FromPx use.
    float c[4]; // b, g, r, a
};

using Sep = float (*)(float s, float d, float sa, float da);

// Separable modes in premultiplied form: the blend term sa*da*B(d/da, s/sa)
// plus the parts of each picture the other does not cover.
inline float Over(float s, float d, float sa, float da) { return s * (1 - da) + d * (1 - sa); }

float MultiplyCh(float s, float d, float sa, float da) { return s * d + Over(s, d, sa, da); }
// 2s <= sa is the straight test cs <= 0.5. The low branch 2 s d equals sa da times 2 cs cb, the
// screen branch likewise in premultiplied form.
float HardLightCh(float s, float d, float sa, float da)
{
    const float b = 2 * s <= sa ? 2 * s * d : sa * da - 2 * (da - d) * (sa - s);
    return b + Over(s, d, sa, da);
}
// Overlay is hard light with source and backdrop swapped.
float OverlayCh(float s, float d, float sa, float da) { return HardLightCh(d, s, da, sa); }
// s + d - max(s da, d sa) is min(s da, d sa) plus the uncovered parts s(1 - da) + d(1 - sa).
float DarkenCh(float s, float d, float sa, float da) { return s + d - std::max(s * da, d * sa); }
float LightenCh(float s, float d, float sa, float da) { return s + d - std::min(s * da, d * sa); }
// Equals |s da - d sa| plus the uncovered parts.
float DifferenceCh(float s, float d, float sa, float da) { return s + d - 2 * std::min(s * da, d * sa); }
float ExclusionCh(float s, float d, float, float) { return s + d - 2 * s * d; }

// A zero backdrop gives a blend term of zero. A source at full strength (cs = 1) gives sa da.
// Otherwise the term is sa da min(1, cb / (1 - cs)), rewritten here to avoid dividing by da.
float ColorDodgeCh(float s, float d, float sa, float da)
{
    if (d <= 0)
        return s * (1 - da);
    if (s >= sa)
        return sa * da + Over(s, d, sa, da);
    return sa * std::min(da, d * sa / (sa - s)) + Over(s, d, sa, da);
}

// A white backdrop (cb = 1) gives sa da, and a zero source gives no blend term. Otherwise the term
// is sa da (1 - min(1, (1 - cb) / cs)), scaled out of straight form.
float ColorBurnCh(float s, float d, float sa, float da)
{
    if (d >= da)
        return sa * da + Over(s, d, sa, da);
    if (s <= 0)
        return d * (1 - sa);
    return sa * (da - std::min(da, (da - d) * sa / s)) + Over(s, d, sa, da);
}

// W3C soft light on straight colours.
float SoftLightB(float cb, float cs)
{
    if (cs <= 0.5f)
        return cb - (1 - 2 * cs) * cb * (1 - cb);
    // Below a quarter a cubic replaces the square root; at cb = 0.25 both give 0.5, so the curve
    // stays continuous.
    const float dcb = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (dcb - cb);
}

float SoftLightCh(float s, float d, float sa, float da)
{
    // With either alpha zero there is no overlap, only the uncovered parts remain.
    if (sa <= 0 || da <= 0)
        return s + d * (1 - sa);
    // min(1, ...) keeps straight colours in range even if a lane slightly exceeds its alpha.
    const float cb = std::min(1.0f, d / da), cs = std::min(1.0f, s / sa);
    return sa * da * SoftLightB(cb, cs) + Over(s, d, sa, da);
}

// Non-separable helpers of the W3C rules on straight RGB.
struct Rgb {
    float r, g, b;
};
inline float Lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }
inline float Sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

// Pulls an out-of-range colour back into 0..1 along the line towards its luminance, so the
// luminance itself is kept.
Rgb ClipColor(Rgb c)
{
    const float l = Lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
    // The l - n > 0 and x - l > 0 guards keep the divisions away from zero.
    if (n < 0 && l - n > 0) {
        const float k = l / (l - n);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    if (x > 1 && x - l > 0) {
        const float k = (1 - l) / (x - l);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    return c;
}

Rgb SetLum(Rgb c, float l)
{
    const float d = l - Lum(c);
    return ClipColor({c.r + d, c.g + d, c.b + d});
}

// Sorting pointers rather than values keeps each channel in its place while min, mid and max are
// rewritten. For example, (0.2, 0.6, 0.4) with s = 0.5 becomes (0, 0.5, 0.25).
Rgb SetSat(Rgb c, float s)
{
    float* v[3] = {&c.r, &c.g, &c.b};
    std::sort(v, v + 3, [](const float* a, const float* b) { return *a < *b; });
    float& mn = *v[0];
    float& mid = *v[1];
    float& mx = *v[2];
    if (mx > mn) {
        mid = (mid - mn) * s / (mx - mn);
        mx = s;
    } else {
        // A grey colour has no hue to stretch, so it becomes black before SetLum restores a
        // luminance.
        mid = mx = 0;
    }
    mn = 0;
    return c;
}

Px NonSeparable(SkBlendMode mode, const Px& s, const Px& d)
{
    const float sa = s.c[3], da = d.c[3];
    Px out;
    out.c[3] = sa + da - sa * da;
    // With one side transparent, only the uncovered parts survive, as in the separable modes.
    if (sa <= 0 || da <= 0) {
        for (int i = 0; i < 3; ++i)
            out.c[i] = s.c[i] * (1 - da) + d.c[i] * (1 - sa);
        return out;
    }
    // Straight colours in R, G, B order, read from lanes 2, 1 and 0.
    const Rgb cs{std::min(1.0f, s.c[2] / sa), std::min(1.0f, s.c[1] / sa), std::min(1.0f, s.c[0] / sa)};
    const Rgb cb{std::min(1.0f, d.c[2] / da), std::min(1.0f, d.c[1] / da), std::min(1.0f, d.c[0] / da)};
    Rgb b;
    switch (mode) {
    case SkBlendMode::kHue: b = SetLum(SetSat(cs, Sat(cb)), Lum(cb)); break;
    case SkBlendMode::kSaturation: b = SetLum(SetSat(cb, Sat(cs)), Lum(cb)); break;
    case SkBlendMode::kColor: b = SetLum(cs, Lum(cb)); break;
    // Reached only for Luminosity, since BlendFloat calls this for the four non-separable modes
    // alone.
    default: b = SetLum(cb, Lum(cs)); break; // Luminosity
    }
    // Back to lane order b, g, r before mixing in the uncovered parts.
    const float bl[3] = {b.b, b.g, b.r};
    for (int i = 0; i < 3; ++i)
        out.c[i] = sa * da * bl[i] + s.c[i] * (1 - da) + d.c[i] * (1 - sa);
    return out;
}

inline Px Separable(Sep f, const Px& s, const Px& d)
{
    const float sa = s.c[3], da = d.c[3];
    Px out;
    for (int i = 0; i < 3; ++i)
        out.c[i] = f(s.c[i], d.c[i], sa, da);
    out.c[3] = sa + da - sa * da;
    return out;
}

// The Porter-Duff and simple modes apply one formula to all four lanes, which also yields their
// alpha. Clear leaves every lane zero, and Plus clamps each lane at 1.
inline Px BlendFloat(SkBlendMode mode, const Px& s, const Px& d)
{
    const float sa = s.c[3], da = d.c[3];
    Px o{};
    auto each = [&](auto f) {
        for (int i = 0; i < 4; ++i)
            o.c[i] = f(s.c[i], d.c[i]);
    };
    switch (mode) {
    case SkBlendMode::kClear: break;
    case SkBlendMode::kSrc: o = s; break;
    case SkBlendMode::kDst: o = d; break;
    case SkBlendMode::kSrcOver: each([&](float x, float y) { return x + y * (1 - sa); }); break;
    case SkBlendMode::kDstOver: each([&](float x, float y) { return y + x * (1 - da); }); break;
    case SkBlendMode::kSrcIn: each([&](float x, float) { return x * da; }); break;
    case SkBlendMode::kDstIn: each([&](float, float y) { return y * sa; }); break;
    case SkBlendMode::kSrcOut: each([&](float x, float) { return x * (1 - da); }); break;
    case SkBlendMode::kDstOut: each([&](float, float y) { return y * (1 - sa); }); break;
    case SkBlendMode::kSrcATop: each([&](float x, float y) { return x * da + y * (1 - sa); }); break;
    case SkBlendMode::kDstATop: each([&](float x, float y) { return y * sa + x * (1 - da); }); break;
    case SkBlendMode::kXor: each([&](float x, float y) { return x * (1 - da) + y * (1 - sa); }); break;
    case SkBlendMode::kPlus: each([](float x, float y) { return std::min(1.0f, x + y); }); break;
    case SkBlendMode::kModulate: each([](float x, float y) { return x * y; }); break;
    case SkBlendMode::kScreen: each([](float x, float y) { return x + y - x * y; }); break;
    case SkBlendMode::kOverlay: o = Separable(OverlayCh, s, d); break;
    case SkBlendMode::kDarken: o = Separable(DarkenCh, s, d); break;
    case SkBlendMode::kLighten: o = Separable(LightenCh, s, d); break;
    case SkBlendMode::kColorDodge: o = Separable(ColorDodgeCh, s, d); break;
    case SkBlendMode::kColorBurn: o = Separable(ColorBurnCh, s, d); break;
    case SkBlendMode::kHardLight: o = Separable(HardLightCh, s, d); break;
    case SkBlendMode::kSoftLight: o = Separable(SoftLightCh, s, d); break;
    case SkBlendMode::kDifference: o = Separable(DifferenceCh, s, d); break;
    case SkBlendMode::kExclusion: o = Separable(ExclusionCh, s, d); break;
    case SkBlendMode::kMultiply: o = Separable(MultiplyCh, s, d); break;
    case SkBlendMode::kHue:
    case SkBlendMode::kSaturation:
    case SkBlendMode::kColor:
    case SkBlendMode::kLuminosity: o = NonSeparable(mode, s, d); break;
    }
    return o;
}

inline Px ToPx(uint32_t p)
{
    Px o;
    for (int i = 0; i < 4; ++i)
        o.c[i] = float((p >> (8 * i)) & 0xFF) * (1.0f / 255.0f);
    return o;
}

// As an example, a = 0.5 stores alpha 128, and any colour lane is capped at 128 too.
inline uint32_t FromPx(const Px& v)
{
    // Clamp alpha first, then every colour lane to it: the result stays a
    // valid premultiplied pixel whatever rounding the formulas left.
    const float a = std::clamp(v.c[3], 0.0f, 1.0f);
    const uint32_t ab = uint32_t(a * 255.0f + 0.5f);
    uint32_t out = ab << 24;
    for (int i = 0; i < 3; ++i) {
        const uint32_t c = uint32_t(std::clamp(v.c[i], 0.0f, a) * 255.0f + 0.5f);
        out |= std::min(c, ab) << (8 * i);
    }
    return out;
}

// The float path for a single pixel. Zero coverage returns dst untouched, and partial coverage
// moves from dst towards the blended result: a coverage of 128 lands about halfway.
__attribute__((always_inline)) inline uint32_t BlendCovered(SkBlendMode mode, uint32_t s, uint32_t d, uint32_t cov)
{
    if (cov == 0)
        return d;
    const Px ps = ToPx(s), pd = ToPx(d);
    Px r = BlendFloat(mode, ps, pd);
    if (cov != 255) {
        const float c = float(cov) * (1.0f / 255.0f);
        for (int i = 0; i < 4; ++i)
            r.c[i] = pd.c[i] + (r.c[i] - pd.c[i]) * c;
    }
    return FromPx(r);
}

// The separable modes without branches per channel, on all four lanes at
// once (lanes b, g, r, a; 0..1). Alpha always follows sa + da - sa da.
constexpr bool HasVectorForm(SkBlendMode m)
{
    switch (m) {
    case SkBlendMode::kMultiply:
    case SkBlendMode::kScreen:
    case SkBlendMode::kOverlay:
    case SkBlendMode::kHardLight:
    case SkBlendMode::kDarken:
    case SkBlendMode::kLighten:
    case SkBlendMode::kDifference:
    case SkBlendMode::kExclusion: return true;
    default: return false;
    }
}

// Both hard-light branches are computed, and a per-lane mask picks one, so no lane needs a branch.
inline __m128 HardLightV(__m128 s, __m128 d, __m128 sa, __m128 da)
{
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 low = _mm_mul_ps(two, _mm_mul_ps(s, d));
    const __m128 high =
        _mm_sub_ps(_mm_mul_ps(sa, da), _mm_mul_ps(two, _mm_mul_ps(_mm_sub_ps(da, d), _mm_sub_ps(sa, s))));
    const __m128 useLow = _mm_cmple_ps(_mm_mul_ps(two, s), sa);
    return _mm_or_ps(_mm_and_ps(useLow, low), _mm_andnot_ps(useLow, high));
}

// The final else covers Exclusion, the last mode HasVectorForm accepts.
template <SkBlendMode M>
inline __m128 BlendVector(__m128 s, __m128 d)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 sa = px::Alpha(s), da = px::Alpha(d);
    const __m128 over = _mm_add_ps(_mm_mul_ps(s, _mm_sub_ps(one, da)), _mm_mul_ps(d, _mm_sub_ps(one, sa)));
    const __m128 sum = _mm_add_ps(s, d);
    __m128 r;
    if constexpr (M == SkBlendMode::kMultiply)
        r = _mm_add_ps(_mm_mul_ps(s, d), over);
    else if constexpr (M == SkBlendMode::kScreen)
        r = _mm_sub_ps(sum, _mm_mul_ps(s, d));
    else if constexpr (M == SkBlendMode::kHardLight)
        r = _mm_add_ps(HardLightV(s, d, sa, da), over);
    else if constexpr (M == SkBlendMode::kOverlay)
        r = _mm_add_ps(HardLightV(d, s, da, sa), over);
    else if constexpr (M == SkBlendMode::kDarken)
        r = _mm_sub_ps(sum, _mm_max_ps(_mm_mul_ps(s, da), _mm_mul_ps(d, sa)));
    else if constexpr (M == SkBlendMode::kLighten)
        r = _mm_sub_ps(sum, _mm_min_ps(_mm_mul_ps(s, da), _mm_mul_ps(d, sa)));
    else if constexpr (M == SkBlendMode::kDifference)
        r = _mm_sub_ps(sum, _mm_mul_ps(_mm_set1_ps(2.0f), _mm_min_ps(_mm_mul_ps(s, da), _mm_mul_ps(d, sa))));
    else
        r = _mm_sub_ps(sum, _mm_mul_ps(_mm_set1_ps(2.0f), _mm_mul_ps(s, d)));
    // Whatever lane 3 of r holds, alpha is set from the union of both alphas.
    const __m128 alpha = _mm_sub_ps(_mm_add_ps(sa, da), _mm_mul_ps(sa, da));
    return px::WithAlpha(r, alpha);
}

// A span loop per mode: the mode is a constant inside, so its formula is
// inlined and no call or switch happens per pixel.
template <int M>
void BlendSpanMode(uint32_t* dst, const uint32_t* src, const uint8_t* cov, int n)
{
    constexpr SkBlendMode mode = SkBlendMode(M);
    if constexpr (HasVectorForm(mode)) {
        for (int i = 0; i < n; ++i) {
            // A null coverage array means full coverage for every pixel.
            const uint32_t c = cov ? cov[i] : 255u;
            if (c == 0)
                continue;
            const __m128 d = px::Load1(dst[i]);
            __m128 r = BlendVector<mode>(px::Load1(src[i]), d);
            if (c != 255)
                r = _mm_add_ps(d, _mm_mul_ps(_mm_sub_ps(r, d), _mm_set1_ps(float(c) * (1.0f / 255.0f))));
            dst[i] = px::Store1(px::ClampPremul(r, 1.0f));
        }
    } else {
        // Modes without a vector form go through the float path one pixel at a time.
        for (int i = 0; i < n; ++i)
            dst[i] = BlendCovered(mode, src[i], dst[i], cov ? cov[i] : 255u);
    }
}

using SpanFn = void (*)(uint32_t*, const uint32_t*, const uint8_t*, int);

// Instantiates BlendSpanMode for each value 0..kSkBlendModeCount - 1, so a table index equals the
// mode's enum value.
template <int... M>
constexpr std::array<SpanFn, sizeof...(M)> SpanTable(std::integer_sequence<int, M...>)
{
    return {&BlendSpanMode<M>...};
}

constexpr auto kSpanByMode = SpanTable(std::make_integer_sequence<int, kSkBlendModeCount>());

// Integer fast paths for the modes drawings use all the time.
template <bool HasCoverage>
void SrcOverSpan(uint32_t* dst, const uint32_t* src, const uint8_t* cov, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t c = HasCoverage ? cov[i] : 255u;
        const uint32_t s = src[i];
        // A transparent source or zero coverage leaves dst as it is under source-over.
        if (s == 0 || c == 0)
            continue;
        // An opaque source with full coverage simply replaces dst, with no arithmetic.
        dst[i] = (c == 255 && (s >> 24) == 255) ? s : px::SrcOverCoverage(s, dst[i], c);
    }
}

// Src with coverage c: lerp(d, s, c) = s * c + d * (1 - c).
inline uint32_t SrcCoverage(uint32_t s, uint32_t d, uint32_t c)
{
    if (c == 255)
        return s;
    // With c = 64, the source is scaled by 64/255 and dst by 191/255.
    return px::ScalePixel(s, c) + px::ScalePixel(d, 255 - c);
}

} // namespace

// Uses the float path for every mode, including those with integer span paths, so the results can
// differ from BlendSpan by rounding.
uint32_t BlendPixel(SkBlendMode mode, uint32_t src, uint32_t dst) { return BlendCovered(mode, src, dst, 255); }

void BlendSpan(SkBlendMode mode, uint32_t* dst, const uint32_t* src, const uint8_t* cov, int n)
{
    switch (mode) {
    case SkBlendMode::kSrcOver:
        // Separate instantiations keep the no-coverage loop from testing cov per pixel.
        if (cov)
            SrcOverSpan<true>(dst, src, cov, n);
        else
            SrcOverSpan<false>(dst, src, cov, n);
        return;
    // Dst keeps the destination whatever the source and coverage.
    case SkBlendMode::kDst: return;
    case SkBlendMode::kSrc:
        for (int i = 0; i < n; ++i)
            dst[i] = SrcCoverage(src[i], dst[i], cov ? cov[i] : 255u);
        return;
    case SkBlendMode::kDstIn:
        for (int i = 0; i < n; ++i) {
            const uint32_t c = cov ? cov[i] : 255u;
            // lerp(d, d * sa, c) = d * (1 - c + c * sa)
            const uint32_t k = 255 - c + px::MulDiv255(c, src[i] >> 24);
            dst[i] = px::ScalePixel(dst[i], k);
        }
        return;
    // Every mode not handled above uses the per-mode loop, indexed by enum value.
    default: kSpanByMode[size_t(mode)](dst, src, cov, n); return;
    }
}

// Blends one colour over a span: source-over is done inline, and other modes fill a stack buffer
// with the colour in chunks of 256.
void BlendSpanConst(SkBlendMode mode, uint32_t* dst, uint32_t src, const uint8_t* cov, int n)
{
    if (mode == SkBlendMode::kSrcOver) {
        // A transparent colour under source-over changes nothing, so the whole span is skipped.
        if (src == 0)
            return;
        for (int i = 0; i < n; ++i) {
            const uint32_t c = cov ? cov[i] : 255u;
            if (c != 0)
                dst[i] = (c == 255 && (src >> 24) == 255) ? src : px::SrcOverCoverage(src, dst[i], c);
        }
        return;
    }
    // These modes go through BlendSpan to reach its integer paths.
    if (mode == SkBlendMode::kSrc || mode == SkBlendMode::kDstIn || mode == SkBlendMode::kDst) {
        uint32_t buf[256];
        for (int done = 0; done < n;) {
            const int k = std::min(256, n - done);
            std::fill_n(buf, k, src);
            // cov is offset by done so that each chunk reads the coverage of its own pixels.
            BlendSpan(mode, dst + done, buf, cov ? cov + done : nullptr, k);
            done += k;
        }
        return;
    }
    // The remaining modes call the per-mode loop directly, skipping BlendSpan's switch for each
    // chunk.
    uint32_t buf[256];
    for (int done = 0; done < n;) {
        const int k = std::min(256, n - done);
        std::fill_n(buf, k, src);
        kSpanByMode[size_t(mode)](dst + done, buf, cov ? cov + done : nullptr, k);
        done += k;
    }
}

} // namespace pv
