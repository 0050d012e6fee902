#pragma once
// What the passes of a Smooth painting run share: the colour helpers the
// matching and the filling read pixels with, the bit count the stroke keys
// are packed by, the pool the passes run on, and the test whether the run
// should stop.

#include "effects/painting/smooth/SmoothPainting.h"

#include "platform/graphics/SkTypes.h"

#include <tbb/task_arena.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace pv {

inline int SmoothChannel(uint32_t p, int shift) { return int((p >> shift) & 0xFF); }

// Channel sums of premultiplied pixels and their truncated mean.
struct SmoothColourSum {
    int64_t R = 0, G = 0, B = 0, n = 0;
    void Add(uint32_t p)
    {
        R += SmoothChannel(p, 16);
        G += SmoothChannel(p, 8);
        B += SmoothChannel(p, 0);
        ++n;
    }
    uint32_t OpaqueMean() const { return MakeColor(255, uint8_t(R / n), uint8_t(G / n), uint8_t(B / n)); }
};

// The bits a value takes (0 for 0): strokes' keys are packed by the bits
// their highest score takes.
inline int SmoothBitsOf(uint64_t v) { return v == 0 ? 0 : 64 - std::countl_zero(v); }

// The stroke selection reads the scores of four entries from two vectors.
static_assert(sizeof(TMatch) == 8 && offsetof(TMatch, Score) == 0);

// The run's own pool: every processor, since all of the run's work is
// split into pieces whose result does not depend on how many threads take
// them. Held by each step, so a resize never pulls the pool from under it.
std::shared_ptr<tbb::task_arena> SmoothPaintingPool();

// Whether a run should stop: the user cancelled, or (a preview) a newer
// preview has made this one stale. Read from any thread: the pool's threads
// do not carry the run's preview flags.
bool SmoothRunStopped(bool preview, int generation);

} // namespace pv
