#pragma once
// The process's memory as the system sees it: how much the machine has, and
// handing freed memory back.

#include <cstdint>

namespace pv {

// The machine's physical memory in bytes; 0 when the system does not say.
int64_t PhysicalMemoryBytes();

// Whether the work on a picture of that many pixels fits this machine: the
// picture, its result and their copies (snapshots, encodings, previews) at
// four bytes a pixel each, and an effect's working rasters beside them, about
// 24 bytes a pixel in all, within 4 GiB or half the memory of a smaller
// machine. A 100-megapixel photograph fits; 16000 x 16000 pixels do not.
bool PictureWorkFits(int64_t pixels);

// The most pixels PictureWorkFits takes.
int64_t PictureWorkPixels();

// Hands the pages the allocator holds free back to the system, after a large
// part of what the program held has been let go (a full reset, pictures
// dropped from the history or the gallery).
void ReleaseFreeMemory();

// How many times ReleaseFreeMemory has run (tests).
int ReleaseFreeMemoryCount();

} // namespace pv
