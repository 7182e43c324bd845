/*
 * Creates libpng read structs whose every allocation passes through a size-capped malloc and whose
 * unneeded chunks are skipped.
 */
#include "imagelayer/formats/png_library.h"

#include <cstdlib>

namespace {

// A larger request gets null, which libpng sees as an allocation failure.
constexpr png_alloc_size_t kLargestLibraryBlock = png_alloc_size_t{64} << 20;

png_voidp BoundedMalloc(png_structp, png_alloc_size_t size)
{
    return size <= kLargestLibraryBlock ? std::malloc(size) : nullptr;
}

void LibraryFree(png_structp, png_voidp block) { std::free(block); }

}  // namespace

png_structp CreatePixelReadStruct(void* errorPointer, png_error_ptr error, png_error_ptr warning)
{
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, errorPointer, error, warning, nullptr,
                                               BoundedMalloc, LibraryFree);
    // The chunk setting is applied only when creation succeeded; a null struct is returned as is.
    if (png) png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    return png;
}

void IgnorePngWarning(png_structp, png_const_charp) {}
