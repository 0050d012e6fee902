#pragma once
// The vector instruction sets the pixel kernels may use, chosen at run time.
//
// The program is built for the x86-64 baseline (SSE2). A kernel that pays from
// SSE4.1 or AVX2 is compiled once more for that set, and its caller picks a
// version per call through Active(); every version paints the same bytes.
//
// A kernel is written once as a template over an instruction-set tag (Sse2 or
// Sse41 below) and instantiated inside a wrapper that carries the matching
// target attribute, so that the whole body is compiled for that set:
//
//   template <class S> [[gnu::always_inline]] inline void BlurRowT(...) { ... S::MulLo32(a, b) ... }
//   PV_SIMD_DISPATCH(void, BlurRow, (uint32_t* row, int n), (row, n))
//
// The environment variable PV_SIMD (sse2, sse4.1 or avx2) caps the set for a
// whole run, for comparing outputs or trying the fallbacks on a new processor.

#include <emmintrin.h>
#include <immintrin.h>

#include <atomic>
#include <cstdint>
#include <cstring>

// The sse4.1 level also counts bits with POPCNT, as every processor with
// SSE4.2 does; avx2 includes it.
#define PV_TARGET_SSE41 [[gnu::target("sse4.1,popcnt")]]
#define PV_TARGET_AVX2 [[gnu::target("avx2,popcnt")]]

namespace pv::simd {

enum class Level : int { Sse2 = 0, Sse41 = 1, Avx2 = 2 };

namespace detail {
// The active level, or -1 until the first call of Active() sets it.
extern std::atomic<int> gActive;
Level FirstActive();
} // namespace detail

// What this processor runs.
Level Supported();
// What kernels use: Supported(), capped by PV_SIMD (read once) or SetActive().
inline Level Active()
{
    const int level = detail::gActive.load(std::memory_order_relaxed);
    return level >= 0 ? Level(level) : detail::FirstActive();
}
// Caps the kernels' set for the rest of the run (at most Supported()); tests use it.
void SetActive(Level level);
inline bool Has(Level level) { return int(Active()) >= int(level); }

const char* Name(Level level);
// "sse2", "sse4.1", "avx2" (also "sse41"); false for anything else.
bool Parse(const char* text, Level& level);

// SSE2 versions of the SSE4.1/SSSE3 operations the kernels use, with the same
// results bit for bit.
struct Sse2 {
    static constexpr Level kLevel = Level::Sse2;

    // Each byte from b where the top bit of m's byte is set, else from a.
    static inline __m128i BlendV8(__m128i a, __m128i b, __m128i m)
    {
        m = _mm_cmplt_epi8(m, _mm_setzero_si128());
        return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
    }
    // BlendV8 for a mask whose bytes are all ones or all zeros.
    static inline __m128i Pick(__m128i a, __m128i b, __m128i m)
    {
        return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
    }
    static inline __m128i MulLo32(__m128i a, __m128i b)
    {
        const __m128i even = _mm_mul_epu32(a, b);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                  _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
    }
    static inline __m128i Min32(__m128i a, __m128i b)
    {
        const __m128i m = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
    }
    static inline __m128i Max32(__m128i a, __m128i b)
    {
        const __m128i m = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
    }
    // The low four bytes zero-extended to 32 bits.
    static inline __m128i U8To32(__m128i a)
    {
        const __m128i z = _mm_setzero_si128();
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(a, z), z);
    }
    // The low eight bytes zero-extended to 16 bits.
    static inline __m128i U8To16(__m128i a) { return _mm_unpacklo_epi8(a, _mm_setzero_si128()); }
    // The low four 16-bit lanes zero-extended to 32 bits.
    static inline __m128i U16To32(__m128i a) { return _mm_unpacklo_epi16(a, _mm_setzero_si128()); }
    // Signed 32-bit lanes to unsigned 16-bit ones, saturated: a's four, then b's.
    static inline __m128i PackUS32(__m128i a, __m128i b)
    {
        const __m128i lo = _mm_setzero_si128(), hi = _mm_set1_epi32(65535), bias = _mm_set1_epi32(32768);
        a = _mm_sub_epi32(Min32(Max32(a, lo), hi), bias);
        b = _mm_sub_epi32(Min32(Max32(b, lo), hi), bias);
        return _mm_xor_si128(_mm_packs_epi32(a, b), _mm_set1_epi16(int16_t(0x8000)));
    }
    // Unsigned bytes of a times signed bytes of b, adjacent products summed
    // with signed 16-bit saturation.
    static inline __m128i MaddUbs(__m128i a, __m128i b)
    {
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        const __m128i aEven = _mm_and_si128(a, lowBytes), aOdd = _mm_srli_epi16(a, 8);
        const __m128i bEven = _mm_srai_epi16(_mm_slli_epi16(b, 8), 8), bOdd = _mm_srai_epi16(b, 8);
        return _mm_adds_epi16(_mm_mullo_epi16(aEven, bEven), _mm_mullo_epi16(aOdd, bOdd));
    }
    static inline __m128i Abs16(__m128i a) { return _mm_max_epi16(a, _mm_sub_epi16(_mm_setzero_si128(), a)); }
    // Bytes of a picked by m (a set top bit gives zero).
    static inline __m128i Shuffle8(__m128i a, __m128i m)
    {
        alignas(16) uint8_t in[16], pick[16], out[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(in), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(pick), m);
        for (int i = 0; i < 16; ++i)
            out[i] = (pick[i] & 0x80) ? 0 : in[pick[i] & 15];
        return _mm_load_si128(reinterpret_cast<const __m128i*>(out));
    }
    template <int I>
    static inline int Extract32(__m128i a)
    {
        return _mm_cvtsi128_si32(_mm_shuffle_epi32(a, _MM_SHUFFLE(I, I, I, I)));
    }
    template <int I>
    static inline int64_t Extract64(__m128i a)
    {
        return _mm_cvtsi128_si64(I == 0 ? a : _mm_unpackhi_epi64(a, a));
    }
    // Lanes of a, with b's where the top bit of m's lane is set.
    static inline __m128 BlendVPs(__m128 a, __m128 b, __m128 m)
    {
        const __m128 s = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(m), 31));
        return _mm_or_ps(_mm_and_ps(s, b), _mm_andnot_ps(s, a));
    }
    // Rounded toward minus infinity, keeping the sign of zero; lanes of
    // magnitude 2^23 and above are whole already, and NaN comes out quiet.
    static inline __m128 Floor(__m128 x)
    {
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(x));
        const __m128 big = _mm_cmpnlt_ps(_mm_andnot_ps(sign, x), _mm_set1_ps(8388608.0f));
        const __m128 f =
            _mm_or_ps(_mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, x), _mm_set1_ps(1.0f))), _mm_and_ps(sign, x));
        const __m128 quiet = _mm_and_ps(_mm_cmpunord_ps(x, x), _mm_castsi128_ps(_mm_set1_epi32(0x00400000)));
        return _mm_or_ps(_mm_or_ps(_mm_and_ps(big, x), _mm_andnot_ps(big, f)), quiet);
    }
};

// The same operations with SSE4.1 (and SSSE3) instructions.
struct Sse41 {
    static constexpr Level kLevel = Level::Sse41;

    PV_TARGET_SSE41 static inline __m128i BlendV8(__m128i a, __m128i b, __m128i m) { return _mm_blendv_epi8(a, b, m); }
    PV_TARGET_SSE41 static inline __m128i Pick(__m128i a, __m128i b, __m128i m) { return _mm_blendv_epi8(a, b, m); }
    PV_TARGET_SSE41 static inline __m128i MulLo32(__m128i a, __m128i b) { return _mm_mullo_epi32(a, b); }
    PV_TARGET_SSE41 static inline __m128i Min32(__m128i a, __m128i b) { return _mm_min_epi32(a, b); }
    PV_TARGET_SSE41 static inline __m128i Max32(__m128i a, __m128i b) { return _mm_max_epi32(a, b); }
    PV_TARGET_SSE41 static inline __m128i U8To32(__m128i a) { return _mm_cvtepu8_epi32(a); }
    PV_TARGET_SSE41 static inline __m128i U8To16(__m128i a) { return _mm_cvtepu8_epi16(a); }
    PV_TARGET_SSE41 static inline __m128i U16To32(__m128i a) { return _mm_cvtepu16_epi32(a); }
    PV_TARGET_SSE41 static inline __m128i PackUS32(__m128i a, __m128i b) { return _mm_packus_epi32(a, b); }
    PV_TARGET_SSE41 static inline __m128i MaddUbs(__m128i a, __m128i b) { return _mm_maddubs_epi16(a, b); }
    PV_TARGET_SSE41 static inline __m128i Abs16(__m128i a) { return _mm_abs_epi16(a); }
    PV_TARGET_SSE41 static inline __m128i Shuffle8(__m128i a, __m128i m) { return _mm_shuffle_epi8(a, m); }
    template <int I>
    PV_TARGET_SSE41 static inline int Extract32(__m128i a)
    {
        return _mm_extract_epi32(a, I);
    }
    template <int I>
    PV_TARGET_SSE41 static inline int64_t Extract64(__m128i a)
    {
        return _mm_extract_epi64(a, I);
    }
    PV_TARGET_SSE41 static inline __m128 BlendVPs(__m128 a, __m128 b, __m128 m) { return _mm_blendv_ps(a, b, m); }
    PV_TARGET_SSE41 static inline __m128 Floor(__m128 x) { return _mm_floor_ps(x); }
};

} // namespace pv::simd

// Defines NAME(PARAMS) over a kernel template NAMET<S>: NAMESse41 and NAMESse2
// instantiate it for each set, and NAME picks one per call.
// NOLINTBEGIN(bugprone-macro-parentheses): RET is a type, PARAMS and ARGS are parenthesised lists
#define PV_SIMD_DISPATCH(RET, NAME, PARAMS, ARGS) \
    PV_TARGET_SSE41 RET NAME##Sse41 PARAMS { return NAME##T<::pv::simd::Sse41> ARGS; } \
    RET NAME##Sse2 PARAMS { return NAME##T<::pv::simd::Sse2> ARGS; } \
    inline RET NAME PARAMS { return ::pv::simd::Has(::pv::simd::Level::Sse41) ? NAME##Sse41 ARGS : NAME##Sse2 ARGS; }
// NOLINTEND(bugprone-macro-parentheses)
