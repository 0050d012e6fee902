#pragma once
// The process's memory as the system sees it: how much the machine has, and
// handing freed memory back.

#include <cstdint>

namespace pv {

// The machine's physical memory in bytes; 0 when the system does not say.
int64_t PhysicalMemoryBytes();

// Hands the pages the allocator holds free back to the system, after a large
// part of what the program held has been let go (a full reset, pictures
// dropped from the history or the gallery).
void ReleaseFreeMemory();

// How many times ReleaseFreeMemory has run (tests).
int ReleaseFreeMemoryCount();

} // namespace pv
