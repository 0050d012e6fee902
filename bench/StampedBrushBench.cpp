/*
 * Benchmarks the brush-stamp pipeline: drawing one rotated stamp under two sampling modes, relief
 * plus compositing onto a large canvas, and whole effect runs on the reference photograph. Every
 * stamp benchmark shares one cached stamp, the first cut from the pastel brush sheet.
 */
#include "BenchImages.h"

#include "effects/painting/brushes/BrushStamp.h"
#include "engine/Repository.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace pv::bench {
namespace {

const ISkImage& FirstPastelStamp()
{
    // A function-local static, so the sheet is cut once on the first call, before any timed loop,
    // and reused by every benchmark.
    static const ISkImage stamp = CutBrushSheet(Form3().PastelBrushes.image(), BrushCutMode::Tested).stamps.at(0);
    return stamp;
}

// One stamp drawn at size state.range(0), turned a little more every draw.
void DrawStampBench(benchmark::State& state, const SkSamplingOptions& sampling)
{
    const int size = int(state.range(0));
    // The scratch side grows with the stamp, e.g. size 120 gives 200, leaving room for the turned
    // stamp around the centre.
    StampScratch scratch(int(1.5 * size) + 20);
    const ISkImage& stamp = FirstPastelStamp();
    float angle = 0;
    for (auto _ : state) {
        DrawStamp(scratch, stamp, 0xFF8040C0u, 1.0f, angle, float(size), sampling);
        // Changing the angle every draw keeps each iteration from repeating the same rotation.
        angle += 0.37f;
        benchmark::DoNotOptimize(scratch.row(scratch.center()));
    }
    // Reports size² pixels per draw as a rate, e.g. size 50 counts 2500 pixels each iteration.
    state.counters["px/s"] = benchmark::Counter(double(size) * size, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DrawStampLinearMipmap(benchmark::State& state)
{
    DrawStampBench(state, SkSamplingOptions::LinearMipmapNearest());
}
void BM_DrawStampCubic(benchmark::State& state) { DrawStampBench(state, SkSamplingOptions::Mitchell()); }
BENCHMARK(BM_DrawStampLinearMipmap)->Arg(16)->Arg(50)->Arg(120)->Arg(256);
BENCHMARK(BM_DrawStampCubic)->Arg(50)->Arg(120)->Arg(283);

void BM_CompositeAndRelief(benchmark::State& state)
{
    const int size = int(state.range(0));
    StampScratch scratch(int(1.5 * size) + 20);
    const int C = scratch.center();
    std::vector<uint32_t> target(size_t(1024) * 1024, 0xFF808080u);
    std::vector<uint32_t*> rows(1024);
    for (int y = 0; y < 1024; ++y)
        rows[size_t(y)] = target.data() + size_t(y) * 1024;
    // Drawn once before the loop, so only relief and compositing are timed.
    DrawStamp(scratch, FirstPastelStamp(), 0xFF8040C0u, 1.0f, 0.5f, float(size),
              SkSamplingOptions::LinearMipmapNearest());
    // The window spans size either side of the centre, clamped to stay one pixel inside the
    // scratch.
    const ScratchWindow window = ScratchWindow::Square(std::max(1, C - size), std::min(scratch.side() - 2, C + size));
    for (auto _ : state) {
        ApplyBrushRelief(scratch, size, window, 30);
        CompositeStamp(scratch, window, rows.data(), 1024, 1024, 512, 512);
        benchmark::DoNotOptimize(target.data());
    }
}
BENCHMARK(BM_CompositeAndRelief)->Arg(50)->Arg(200);

// Whole runs at the defaults on the 12-megapixel reference photograph.
void BM_OilPastel12MP(benchmark::State& state) { RunEffectOnReference(state, 302, 10, 70, 30, 30, 100); }
void BM_WatercolorSplashes12MP(benchmark::State& state) { RunEffectOnReference(state, 303, 10, 70, 50, 50, 80); }
void BM_Impasto12MP(benchmark::State& state) { RunEffectOnReference(state, 304, 10, 50, 50, 50, 100); }
// A whole run is slow, so each is timed once in wall-clock seconds.
BENCHMARK(BM_OilPastel12MP)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_WatercolorSplashes12MP)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Impasto12MP)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace pv::bench
