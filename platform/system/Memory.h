#pragma once
// The process's memory as the system sees it: how much the machine has, what
// the allocator may reserve, and handing freed memory back.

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

// Has every thread allocate from one heap. By default each thread that
// allocates gets a heap of its own, up to eight per processor, and each
// reserves 64 MiB of address space however little it holds (128 MiB while it
// is made): on eight processors the pools' threads alone reserved 0.7 GB,
// which a process held to an address space (a cluster's or a shared server's
// limit) then lacked for its pictures. Sharing costs the runs nothing
// measurable: small blocks come from each thread's own cache, and no pixel
// loop allocates. Takes effect only when called before the threads start.
void LimitAllocatorHeaps();

// Whether the process could map that many more bytes now: false when the
// address space it may use (its limit less what it has mapped) is smaller.
// Only a sure answer while no other thread allocates.
bool AddressSpaceFree(int64_t bytes);

// Hands the pages the allocator holds free back to the system, after a large
// part of what the program held has been let go (a full reset, pictures
// dropped from the history or the gallery).
void ReleaseFreeMemory();

// How many times ReleaseFreeMemory has run (tests).
int ReleaseFreeMemoryCount();

} // namespace pv
