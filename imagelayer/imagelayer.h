#pragma once
// The image layer's whole public interface: one include, one library (`imagelayer`).

#include "imagelayer/bitdepth.h"
#include "imagelayer/bitmap.h"
#include "imagelayer/bitmap_utils.h"
#include "imagelayer/bmp_codec.h"
#include "imagelayer/checked_size.h"
#include "imagelayer/codec_table.h"
#include "imagelayer/codec_types.h"
#include "imagelayer/color_models.h"
#include "imagelayer/file_open.h"
#include "imagelayer/image_chooser.h"
#include "imagelayer/image_type.h"
#include "imagelayer/pixel_map.h"
#include "imagelayer/png_codec.h"
#include "imagelayer/utf8.h"
