#pragma once
// Large buffers in huge pages. Every fresh 4 KiB page costs a fault when first touched, and on
// a virtual machine a fault costs up to 15 us: the 50 MB text of a million points took 0.2 s in
// faults alone, in huge pages 30 ms.

#include <cstddef>

// Asks for the whole 2 MiB stretches of the block to get huge pages when first touched. Only a
// wish: where the system refuses, pages stay small. Call it before the block is written.
void AdviseHugePages(void* data, size_t bytes);
