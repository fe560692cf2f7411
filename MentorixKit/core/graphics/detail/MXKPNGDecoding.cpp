#include "MentorixKit/core/graphics/detail/MXKPNGDecoding.h"

#include <png.h>

#include <cstring>
#include <memory>

#include "MentorixKit/core/graphics/detail/MXKRowReducer.h"

namespace {

std::size_t bigEndian32(const std::uint8_t* p) {
  return std::size_t(p[0]) << 24 | std::size_t(p[1]) << 16 | std::size_t(p[2]) << 8 | std::size_t(p[3]);
}

// Where the image data ends (just past its last IDAT chunk) and whether
// the file's end chunk follows, read from the chunk headers alone.
struct Layout {
  std::size_t dataEnd = 0;
  bool ended = false;
};

Layout layoutOf(const PFData& data) {
  Layout layout;
  std::size_t at = 8;
  while (at + 12 <= data.size()) {
    const std::size_t length = bigEndian32(&data[at]);
    if (length > data.size() - at - 12) break;
    const bool imageData = std::memcmp(&data[at + 4], "IDAT", 4) == 0;
    const bool end = std::memcmp(&data[at + 4], "IEND", 4) == 0;
    at += 12 + length;
    if (imageData) layout.dataEnd = at;
    if (end) {
      layout.ended = layout.dataEnd != 0;
      break;
    }
  }
  return layout;
}

// The decode's state lives here rather than in locals of the frame that
// sets the jump: libpng holds its address, so it is in memory when an
// error jumps back.
struct Reading {
  const PFData* data = nullptr;
  std::size_t offset = 0, inflated = 0;
  // Rows of every pass: once all but the last are in, the bytes still
  // taken in are bounded (libpng inflates what follows the last row to
  // find the stream's end).
  std::size_t rowsExpected = 0, rowsDone = 0, lastRowStart = 0, lastRowBudget = 0;
  std::string message;
  std::unique_ptr<MXKRowReducer> reducer;
  std::vector<std::uint8_t> row, whole;
  std::vector<png_bytep> rows;
};

void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reading = static_cast<Reading*>(png_get_io_ptr(png));
  if (length > reading->data->size() - reading->offset) png_error(png, "PNG data ends early");
  if (reading->rowsExpected != 0 && reading->rowsDone + 1 >= reading->rowsExpected) {
    if (reading->lastRowStart == 0) reading->lastRowStart = reading->offset;
    if (reading->offset + length > reading->lastRowStart + reading->lastRowBudget)
      png_error(png, "image data goes on past the image");
  }
  std::memcpy(out, reading->data->data() + reading->offset, length);
  reading->offset += length;
}

void rowDone(png_structp png, png_uint_32, int) { ++static_cast<Reading*>(png_get_io_ptr(png))->rowsDone; }

void failed(png_structp png, png_const_charp message) {
  static_cast<Reading*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}

void warned(png_structp, png_const_charp) {}

void premultiply(std::uint8_t* pixels, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, pixels += 4) {
    const unsigned a = pixels[3];
    for (int c = 0; c < 3; ++c) pixels[c] = static_cast<std::uint8_t>((pixels[c] * a + 127) / 255);
  }
}

// Text, profiles and the like are never shown: skipped unread rather than
// inflated.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0eXIf\0sPLT\0hIST\0tIME\0pHYs\0sBIT\0";
// Image data is read in pieces this large, so no more than this is ever
// taken in past the last row.
constexpr std::size_t kImageDataReadSize = 1024;

bool readPNG(const PFData& data, std::pair<std::size_t, std::size_t>* size, MXKPNGPixels* pixels,
             std::size_t maximumSide, std::size_t maximumPixels, std::size_t fitSide, std::string* message,
             MXKImageDecodeWork* work) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) {
    if (message) *message = "not a PNG picture";
    return false;
  }
  Reading reading;
  reading.data = &data;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, failed, warned);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    if (message) *message = "out of memory";
    return false;
  }
  auto account = [&] {
    if (!work) return;
    work->inputBytes = reading.offset;
    work->inflatedBytes = reading.inflated;
    work->pixelBytes = (pixels ? pixels->pixels.capacity() : 0) + reading.row.capacity() + reading.whole.capacity() +
                       (reading.reducer ? reading.reducer->workingBytes() : 0);
  };
  auto refuse = [&](const std::string& text) {
    if (message) *message = text;
    account();
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  };
  if (setjmp(png_jmpbuf(png))) return refuse(reading.message);
  png_set_read_fn(png, &reading, readBytes);
  png_set_user_limits(png, 1u << 20, 1u << 20);
  png_set_chunk_cache_max(png, 256);
  png_set_chunk_malloc_max(png, 1u << 20);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, int(sizeof kSkippedChunks / 5));
  png_set_compression_buffer_size(png, kImageDataReadSize);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (size) *size = {width, height};
  if (!pixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  if (width == 0 || height == 0 || width > maximumSide || height > maximumSide ||
      std::size_t(width) * height > maximumPixels)
    return refuse("image too large");
  const Layout layout = layoutOf(data);
  if (!layout.ended) return refuse("no end of image");

  // What the rows take of image data, filter bytes included, pass by pass:
  // all that is ever inflated.
  const std::size_t bitsPerPixel = std::size_t(png_get_channels(png, info)) * std::size_t(bitDepth);
  auto rowLength = [&](std::size_t columns) { return columns == 0 ? 0 : 1 + (columns * bitsPerPixel + 7) / 8; };
  std::size_t imageDataLength = 0;
  if (interlace == PNG_INTERLACE_NONE) {
    imageDataLength = height * rowLength(width);
    reading.rowsExpected = height;
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      if (PNG_PASS_COLS(width, pass) == 0) continue;
      imageDataLength += std::size_t(PNG_PASS_ROWS(height, pass)) * rowLength(PNG_PASS_COLS(width, pass));
      reading.rowsExpected += PNG_PASS_ROWS(height, pass);
    }
  }
  // The last rows, stored uncompressed at worst, what the encoder ends the
  // stream with, and the piece read ahead.
  const std::size_t lastRows = 2 * (rowLength(width) + rowLength(width) / 65535 * 5);
  reading.lastRowBudget = lastRows + kMaximumPNGDataPastImage + kImageDataReadSize + 64;
  png_set_read_status_fn(png, rowDone);

  // Every kind of PNG to B, G, R, A of 8 bits.
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (bitDepth == 16) png_set_scale_16(png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != 4 * std::size_t(width)) return refuse("unexpected pixel format");

  const auto shown = mxk_sizeFittingSide(width, height, fitSide);
  const bool reduced = shown != std::pair<std::size_t, std::size_t>{width, height};
  if (reduced && passes > 1 && std::size_t(width) * height * 4 > mxk_decodeWorkingBytesForSide(fitSide))
    return refuse("interlaced image too large to reduce");
  pixels->width = shown.first;
  pixels->height = shown.second;
  const std::size_t stride = 4 * std::size_t(width);
  if (reduced) reading.reducer = std::make_unique<MXKRowReducer>(width, height, shown.first, shown.second);
  if (passes > 1 || !reduced) {
    // Read whole: into the result itself when it is not reduced.
    std::vector<std::uint8_t>& target = reduced ? reading.whole : pixels->pixels;
    target.resize(stride * height);
    reading.rows.resize(height);
    for (std::size_t y = 0; y < height; ++y) reading.rows[y] = target.data() + y * stride;
    png_read_image(png, reading.rows.data());
    premultiply(target.data(), std::size_t(width) * height);
    if (reduced) {
      for (std::size_t y = 0; y < height; ++y) reading.reducer->addRow(reading.rows[y]);
    }
  } else {
    reading.row.resize(stride);
    for (std::size_t y = 0; y < height; ++y) {
      png_read_row(png, reading.row.data(), nullptr);
      premultiply(reading.row.data(), width);
      reading.reducer->addRow(reading.row.data());
    }
  }
  reading.inflated = imageDataLength;
  // The rows are read; image data that goes on past them is never inflated,
  // and more than a trailing piece of it makes the file unsound.
  if (layout.dataEnd > reading.offset + kMaximumPNGDataPastImage) return refuse("image data goes on past the image");
  account();
  if (reading.reducer) pixels->pixels = reading.reducer->take();
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> mxk_PNGPixelSize(const PFData& data) {
  std::pair<std::size_t, std::size_t> size;
  if (!readPNG(data, &size, nullptr, 0, 0, 0, nullptr, nullptr)) return std::nullopt;
  return size;
}

std::optional<MXKPNGPixels> mxk_decodePNG(const PFData& data, std::size_t maximumSide, std::size_t maximumPixels,
                                          std::size_t fitSide, std::string* message, MXKImageDecodeWork* work) {
  MXKPNGPixels pixels;
  if (!readPNG(data, nullptr, &pixels, maximumSide, maximumPixels, fitSide, message, work)) return std::nullopt;
  return pixels;
}
