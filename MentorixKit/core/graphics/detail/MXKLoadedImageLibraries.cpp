// libpng and libjpeg, loaded at the first picture decoded or PNG written
// (platform/foundation/PFLoadedFunctions.h says how and why).

#include <cstdio>

#include <jpeglib.h>
#include <png.h>

#include "platform/foundation/PFLoadedFunctions.h"

// Names the two shared libraries and the functions taken from each, with the number of parameters
// each function has. The included headers supply the types, so the library versions named here
// must match them. Some entries stand behind macros the decoders use: jpeg_create_decompress
// expands to jpeg_CreateDecompress, which also receives the header's version and structure size to
// check against the library's own, and png_jmpbuf expands to png_set_longjmp_fn. png_error and
// png_longjmp do not return, so they use the separate form that spells out their parameters. A new
// call into either library belongs in this list too.
PF_LOADED_LIBRARY(libpng, "libpng16.so.16")
PF_LOADED_LIBRARY(libjpeg, "libjpeg.so.62")

PF_LOADED_FUNCTION(libpng, png_create_info_struct, 1)
PF_LOADED_FUNCTION(libpng, png_create_read_struct, 4)
PF_LOADED_FUNCTION(libpng, png_destroy_read_struct, 3)
PF_LOADED_NORETURN_FUNCTION(libpng, png_error, (png_const_structrp png, png_const_charp message), (png, message))
PF_LOADED_FUNCTION(libpng, png_get_IHDR, 9)
PF_LOADED_FUNCTION(libpng, png_get_channels, 2)
PF_LOADED_FUNCTION(libpng, png_get_error_ptr, 1)
PF_LOADED_FUNCTION(libpng, png_get_io_ptr, 1)
PF_LOADED_FUNCTION(libpng, png_get_rowbytes, 2)
PF_LOADED_FUNCTION(libpng, png_get_valid, 3)
PF_LOADED_FUNCTION(libpng, png_image_free, 1)
PF_LOADED_FUNCTION(libpng, png_image_write_to_memory, 7)
PF_LOADED_NORETURN_FUNCTION(libpng, png_longjmp, (png_const_structrp png, int value), (png, value))
PF_LOADED_FUNCTION(libpng, png_read_image, 2)
PF_LOADED_FUNCTION(libpng, png_read_info, 2)
PF_LOADED_FUNCTION(libpng, png_read_row, 3)
PF_LOADED_FUNCTION(libpng, png_read_update_info, 2)
PF_LOADED_FUNCTION(libpng, png_set_bgr, 1)
PF_LOADED_FUNCTION(libpng, png_set_chunk_cache_max, 2)
PF_LOADED_FUNCTION(libpng, png_set_chunk_malloc_max, 2)
PF_LOADED_FUNCTION(libpng, png_set_compression_buffer_size, 2)
PF_LOADED_FUNCTION(libpng, png_set_expand_gray_1_2_4_to_8, 1)
PF_LOADED_FUNCTION(libpng, png_set_filler, 3)
PF_LOADED_FUNCTION(libpng, png_set_gray_to_rgb, 1)
PF_LOADED_FUNCTION(libpng, png_set_interlace_handling, 1)
PF_LOADED_FUNCTION(libpng, png_set_keep_unknown_chunks, 4)
PF_LOADED_FUNCTION(libpng, png_set_longjmp_fn, 3)
PF_LOADED_FUNCTION(libpng, png_set_palette_to_rgb, 1)
PF_LOADED_FUNCTION(libpng, png_set_read_fn, 3)
PF_LOADED_FUNCTION(libpng, png_set_read_status_fn, 2)
PF_LOADED_FUNCTION(libpng, png_set_scale_16, 1)
PF_LOADED_FUNCTION(libpng, png_set_tRNS_to_alpha, 1)
PF_LOADED_FUNCTION(libpng, png_set_user_limits, 3)
PF_LOADED_FUNCTION(libpng, png_sig_cmp, 3)

PF_LOADED_FUNCTION(libjpeg, jpeg_CreateDecompress, 3)
PF_LOADED_FUNCTION(libjpeg, jpeg_calc_output_dimensions, 1)
PF_LOADED_FUNCTION(libjpeg, jpeg_destroy_decompress, 1)
PF_LOADED_FUNCTION(libjpeg, jpeg_finish_decompress, 1)
PF_LOADED_FUNCTION(libjpeg, jpeg_mem_src, 3)
PF_LOADED_FUNCTION(libjpeg, jpeg_read_header, 2)
PF_LOADED_FUNCTION(libjpeg, jpeg_read_scanlines, 3)
PF_LOADED_FUNCTION(libjpeg, jpeg_start_decompress, 1)
PF_LOADED_FUNCTION(libjpeg, jpeg_std_error, 1)
