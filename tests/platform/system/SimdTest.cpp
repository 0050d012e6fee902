// The run-time choice of vector instructions: the program is built for the
// x86-64 baseline, PV_SIMD names parse, and every SSE2 stand-in gives the
// SSE4.1 instruction's result bit for bit.

#include "platform/system/Simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace pv::simd {
namespace {

// Any instruction beyond SSE2 outside the dispatched kernels stops the program
// on an older processor ("Illegal instruction").
TEST(Simd, TheProgramIsBuiltForTheX8664Baseline)
{
#if defined(__SSSE3__) || defined(__SSE4_1__) || defined(__POPCNT__) || defined(__AVX__)
    // These macros are defined only when the whole file is compiled for a later instruction set.
    // The functions here that use SSE4.1 carry PV_TARGET_SSE41 instead.
    FAIL() << "compiled for more than the x86-64 baseline";
#endif
    // Active may sit below what the processor supports but never above it.
    EXPECT_LE(int(Active()), int(Supported()));
}

TEST(Simd, ParsesTheNamesOfTheInstructionSets)
{
    const struct {
        const char* text;
        bool ok;
        Level level;
    } cases[] = {{"sse2", true, Level::Sse2},   {"sse4.1", true, Level::Sse41}, {"sse41", true, Level::Sse41},
                 {"avx2", true, Level::Avx2},   {"AVX2", false, Level::Sse2},   {"", false, Level::Sse2},
                 {"avx512", false, Level::Sse2}};
    for (const auto& c : cases) {
        Level level = Level::Sse2;
        EXPECT_EQ(Parse(c.text, level), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(level, c.level) << c.text;
            // text[4] is '1' only for "sse41", whose canonical name is "sse4.1". Every other
            // accepted text is already its own name.
            EXPECT_STREQ(Name(level), c.text[4] == '1' ? "sse4.1" : c.text);
        }
    }
}

TEST(Simd, SetActiveCapsAtWhatTheProcessorRuns)
{
    // The active level is process-wide, so the test restores the level it found.
    const Level before = Active();
    SetActive(Level::Sse2);
    EXPECT_EQ(Active(), Level::Sse2);
    EXPECT_FALSE(Has(Level::Sse41));
    // Asking for more than the processor runs leaves Active at Supported, whatever that is.
    SetActive(Level::Avx2);
    EXPECT_EQ(Active(), Supported());
    SetActive(before);
}

// Lane values that find the edges: signs, saturation bounds, byte extremes.
__m128i Vector(std::mt19937& rng, int round)
{
    static const uint32_t edges[] = {0u,          1u,          0x7Fu,       0x80u,       0xFFu,       0x7FFFu,
                                     0x8000u,     0xFFFFu,     0x10000u,    0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu,
                                     0x00FF00FFu, 0xFF00FF00u, 0x80808080u, 0x7F7F7F7Fu};
    alignas(16) uint32_t lanes[4];
    for (uint32_t& l : lanes)
        l = round % 2 ? edges[rng() % std::size(edges)] : uint32_t(rng());
    // _mm_load_si128 needs 16-byte alignment, hence the alignas on lanes.
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// True only when all 16 bytes match. The float form compares bits, so identical NaN patterns count
// as equal.
bool Same(__m128i a, __m128i b) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b)) == 0xFFFF; }
bool Same(__m128 a, __m128 b) { return Same(_mm_castps_si128(a), _mm_castps_si128(b)); }

// Must run only where Supported reaches Sse41, since the Sse41 forms compiled here use those
// instructions.
PV_TARGET_SSE41 void CompareIntegerOps(std::mt19937& rng, int round)
{
    const __m128i a = Vector(rng, round), b = Vector(rng, round), m = Vector(rng, round);
    const __m128i mask = _mm_cmpgt_epi32(a, b); // whole lanes, as Pick wants
    EXPECT_TRUE(Same(Sse2::BlendV8(a, b, m), Sse41::BlendV8(a, b, m)));
    EXPECT_TRUE(Same(Sse2::Pick(a, b, mask), Sse41::Pick(a, b, mask)));
    EXPECT_TRUE(Same(Sse2::MulLo32(a, b), Sse41::MulLo32(a, b)));
    EXPECT_TRUE(Same(Sse2::Min32(a, b), Sse41::Min32(a, b)));
    EXPECT_TRUE(Same(Sse2::Max32(a, b), Sse41::Max32(a, b)));
    EXPECT_TRUE(Same(Sse2::U8To32(a), Sse41::U8To32(a)));
    EXPECT_TRUE(Same(Sse2::U8To16(a), Sse41::U8To16(a)));
    EXPECT_TRUE(Same(Sse2::U16To32(a), Sse41::U16To32(a)));
    EXPECT_TRUE(Same(Sse2::PackUS32(a, b), Sse41::PackUS32(a, b)));
    EXPECT_TRUE(Same(Sse2::MaddUbs(a, b), Sse41::MaddUbs(a, b)));
    EXPECT_TRUE(Same(Sse2::Abs16(a), Sse41::Abs16(a)));
    EXPECT_TRUE(Same(Sse2::Shuffle8(a, m), Sse41::Shuffle8(a, m)));
    EXPECT_EQ(Sse2::Extract32<0>(a), Sse41::Extract32<0>(a));
    EXPECT_EQ(Sse2::Extract32<1>(a), Sse41::Extract32<1>(a));
    EXPECT_EQ(Sse2::Extract32<2>(a), Sse41::Extract32<2>(a));
    EXPECT_EQ(Sse2::Extract32<3>(a), Sse41::Extract32<3>(a));
    EXPECT_EQ(Sse2::Extract64<0>(a), Sse41::Extract64<0>(a));
    EXPECT_EQ(Sse2::Extract64<1>(a), Sse41::Extract64<1>(a));
    // The same random bits taken as floats, so the float blend also meets NaN and denormal
    // patterns.
    const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b), fm = _mm_castsi128_ps(m);
    EXPECT_TRUE(Same(Sse2::BlendVPs(fa, fb, fm), Sse41::BlendVPs(fa, fb, fm)));
}

PV_TARGET_SSE41 bool SameFloor(float v)
{
    const __m128 x = _mm_set1_ps(v);
    // _mm_set1_ps puts v in all four lanes, and Same demands the bits agree in every one.
    return Same(Sse2::Floor(x), Sse41::Floor(x));
}

TEST(Simd, TheSse2StandInsGiveTheSse41Results)
{
    // On a processor without SSE4.1 the Sse41 forms would stop the program, so the comparison is
    // skipped.
    if (Supported() < Level::Sse41)
        GTEST_SKIP() << "this processor has no SSE4.1 to compare with";
    std::mt19937 rng(7);
    for (int round = 0; round < 4000; ++round)
        CompareIntegerOps(rng, round);

    const float inf = std::numeric_limits<float>::infinity();
    // Signed zeros, halves, values around 2^23 where floats stop holding fractions, values beyond
    // int range, infinities, NaN and denormals.
    const float floors[] = {0.0f,
                            -0.0f,
                            0.25f,
                            -0.25f,
                            0.5f,
                            -0.5f,
                            1.0f,
                            -1.0f,
                            2.5f,
                            -2.5f,
                            1e-30f,
                            -1e-30f,
                            8388607.5f,
                            -8388607.5f,
                            8388608.0f,
                            -8388609.0f,
                            3e9f,
                            -3e9f,
                            1e30f,
                            -1e30f,
                            inf,
                            -inf,
                            std::nanf(""),
                            std::numeric_limits<float>::denorm_min(),
                            -std::numeric_limits<float>::denorm_min()};
    for (float v : floors)
        EXPECT_TRUE(SameFloor(v)) << v;
    for (int i = 0; i < 20000; ++i) {
        // Any 32-bit pattern, NaNs included, read as a float.
        uint32_t bits = uint32_t(rng());
        float v;
        std::memcpy(&v, &bits, 4);
        ASSERT_TRUE(SameFloor(v)) << v;
        // Multiples of 1/64 within ±15625 fall on and next to integers.
        ASSERT_TRUE(SameFloor(float(int32_t(rng() % 2000001) - 1000000) / 64.0f));
    }
}

} // namespace
} // namespace pv::simd
