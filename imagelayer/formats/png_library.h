#pragma once
// How the PNG readers set libpng up: bounded allocations and no chunk read that the pixels do
// not need.

#include <png.h>

// libpng allocates a chunk's claimed length before it reads the chunk, so a few bytes claiming a
// huge ancillary chunk would cost hundreds of megabytes. A reader therefore skips every chunk but
// IHDR, PLTE, tRNS, IDAT and IEND, and no single request of the library may exceed 64 MB (rows of
// the widest image libpng accepts fit easily). Null when libpng cannot set itself up.
png_structp CreatePixelReadStruct(void* errorPointer, png_error_ptr error, png_error_ptr warning);

// A warning handler that drops libpng's warnings.
void IgnorePngWarning(png_structp, png_const_charp);
