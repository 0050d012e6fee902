#pragma once
// Puts a test routine under an effect number for a scope and the routine
// before it back when the scope ends, also when a failed assertion ends the
// test early: a stand-in left behind would run in every later test.

#include "engine/EffectCatalogue.h"

namespace pv::test {

class EffectSwap {
public:
    EffectSwap(int number, TEffectProc proc) : number_(number), previous_(ReplaceEffect(number, proc)) {}
    ~EffectSwap() { ReplaceEffect(number_, previous_); }
    EffectSwap(const EffectSwap&) = delete;
    EffectSwap& operator=(const EffectSwap&) = delete;

private:
    int number_;
    TEffectProc previous_;
};

} // namespace pv::test
