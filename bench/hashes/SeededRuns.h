#pragma once
// What the output-hash and preview-fidelity tools share: Watercolor and Oil
// pastel, which seed their generator from the clock, run with a seed the tool
// sets, and a main window that holds only the photograph.

#include "effects/painting/OilPastel.h"
#include "effects/painting/watercolor/Watercolor.h"
#include "engine/Effect.h"
#include "engine/EngineHost.h"

#include <cstdint>
#include <utility>

namespace pv::bench {

// The seed the clock-seeded effects take.
inline uint32_t gRunSeed = 1;

inline void SeededWatercolor(const ISkImage& S, const ISkSurface& D, int P1, int P2, int P3, int P4, int P5,
                             bool Preview)
{
    CentralSpokeEffectSeeded(S, D, P1, P2, P3, P4, P5, Preview, gRunSeed);
}

inline void SeededOilPastel(const ISkImage& S, const ISkSurface& D, int P1, int P2, int P3, int P4, int P5,
                            bool Preview)
{
    NewRandomStrokes_BestOfNSeeded(S, D, P1, P2, P3, P4, P5, Preview, gRunSeed);
}

// Puts the seeded routines under 300 and 302 for the rest of the process.
inline void UseSeededRoutines()
{
    ReplaceEffect(300, SeededWatercolor);
    ReplaceEffect(302, SeededOilPastel);
}

// The main window as a preview sees it: the whole photograph is its source,
// the preview box 225 pixels square.
class PhotoHost : public TEngineHost {
public:
    static constexpr int kBox = 225;
    explicit PhotoHost(ISkImage photo)
    {
        FSkSourceImage = FSkImage = std::move(photo);
        SetEngineHost(this);
    }
    ~PhotoHost() override { SetEngineHost(nullptr); }
    void UpdateProgressBar(int) override {}
    void ShowPreviewBox(const ISkImage&, int) override {}
    QSize PreviewBoxSize() const override { return {kBox, kBox}; }
};

} // namespace pv::bench
