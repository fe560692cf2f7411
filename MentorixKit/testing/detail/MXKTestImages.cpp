#include "MentorixKit/testing/MXKTestImages.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

void appendPNGBytes(png_structp png, png_bytep bytes, png_size_t size) {
  auto* out = static_cast<PFData*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + size);
}

void flushNothing(png_structp) {}

}  // namespace

PFData mxk_testPNGOfSize(std::size_t width, std::size_t height) {
  PFData out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!png || !info || setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &out, appendPNGBytes, flushNothing);
  // One colour, rows filtered to the difference from the pixel before:
  // nearly all zeros, so the file stays small and quick to make.
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(4 * width);
  for (std::size_t x = 0; x < width; ++x) {
    row[4 * x] = 0x20;
    row[4 * x + 1] = 0x80;
    row[4 * x + 2] = 0xE0;
    row[4 * x + 3] = 0xFF;
  }
  for (std::size_t y = 0; y < height; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

PFData mxk_testJPEGOfSize(std::size_t width, std::size_t height) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 50, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<JSAMPLE> row(3 * width);
  for (std::size_t x = 0; x < width; ++x) {
    row[3 * x] = 0xE0;
    row[3 * x + 1] = 0x80;
    row[3 * x + 2] = 0x20;
  }
  JSAMPROW rows[1] = {row.data()};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  PFData out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

PFData mxk_testJPEGClaimingSize(std::size_t width, std::size_t height) {
  PFData data = mxk_testJPEGOfSize(16, 16);
  // The baseline frame header: FF C0, length, precision, height, width.
  for (std::size_t i = 0; i + 9 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xC0) {
      data[i + 5] = static_cast<std::uint8_t>(height >> 8);
      data[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      data[i + 7] = static_cast<std::uint8_t>(width >> 8);
      data[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return data;
    }
  }
  std::abort();
}
