#pragma once
// The process's memory as the system sees it.

#include <cstdint>

namespace pv {

// The machine's physical memory in bytes; 0 when the system does not say.
int64_t PhysicalMemoryBytes();

} // namespace pv
