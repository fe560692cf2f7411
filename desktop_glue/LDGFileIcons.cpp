/*
 * Fetches a file's icon as PNG, decodes it to pixels and writes those out again as a TIFF held in
 * memory. libtiff does its input and output through the callbacks here, which share one TIFFBuffer
 * passed as the client handle. Each failure on the way ends in empty data.
 */
#include "desktop_glue/LDGFileIcons.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "MentorixKit/core/drawing/MXKRasterImagePrimitives.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/lessonarykit/desktop/LSKDesktopApplications.h"

namespace {
// libtiff writes through these into a growing buffer.
struct TIFFBuffer {
  std::vector<std::uint8_t> bytes;
  // May lie past the end of the bytes after a seek; the next write then fills the gap with zeros.
  toff_t position = 0;
};

// The file is opened for writing only, so there is nothing to read back.
tmsize_t tiffRead(thandle_t, void*, tmsize_t) { return 0; }

tmsize_t tiffWrite(thandle_t handle, void* data, tmsize_t size) {
  auto* buffer = static_cast<TIFFBuffer*>(handle);
  // The buffer only grows. Writing 4 bytes at position 4 of a 100-byte buffer gives an end of 8,
  // so those bytes are replaced and the rest stay; libtiff goes back like this to fill in offsets.
  const auto end = static_cast<std::size_t>(buffer->position) + static_cast<std::size_t>(size);
  if (buffer->bytes.size() < end) buffer->bytes.resize(end);
  std::memcpy(buffer->bytes.data() + buffer->position, data, static_cast<std::size_t>(size));
  buffer->position = end;
  return size;
}

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* buffer = static_cast<TIFFBuffer*>(handle);
  // Any whence other than current or end counts from the start.
  toff_t base = whence == SEEK_CUR ? buffer->position : whence == SEEK_END ? buffer->bytes.size() : 0;
  buffer->position = base + offset;
  return buffer->position;
}

// The buffer belongs to tiffOfImage and must outlive the close, which still writes into it.
int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TIFFBuffer*>(handle)->bytes.size(); }
// Zero tells libtiff that the data cannot be memory mapped.
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

// An uncompressed RGBA TIFF (associated alpha) of premultiplied B, G, R, A pixels.
PFData tiffOfImage(const PFImage& image) {
  TIFFBuffer buffer;
  TIFF* tiff = TIFFClientOpen("icon", "w", &buffer, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap,
                              tiffUnmap);
  if (!tiff) return PFData();
  const auto width = static_cast<std::uint32_t>(image.width());
  const auto height = static_cast<std::uint32_t>(image.height());
  const std::uint16_t extra[] = {EXTRASAMPLE_ASSOCALPHA};
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  // RGB accounts for three of the four samples; the fourth has to be declared, and as associated
  // alpha, because the colours are already multiplied by it.
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
  bool written = true;
  for (std::uint32_t y = 0; y < height && written; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* pixel = image.pixelAt(x, y);
      std::uint8_t* out = row.data() + static_cast<std::size_t>(x) * 4;
      // Swaps blue and red: a pixel stored as 10, 20, 30, 255 is written as 30, 20, 10, 255.
      out[0] = pixel[2];
      out[1] = pixel[1];
      out[2] = pixel[0];
      out[3] = pixel[3];
    }
    written = TIFFWriteScanline(tiff, row.data(), y, 0) == 1;
  }
  // Closing writes what is still pending, including the directory, so it must come before the
  // bytes are moved out. It also frees the handle after a failed row.
  TIFFClose(tiff);
  if (!written) return PFData();
  return PFData(std::move(buffer.bytes));
}
}  // namespace

PFData ldg_iconTIFFDataForFilePath(const std::string& path) {
  auto png = LSKDesktopApplications::iconPNGForFileAtPath(path);
  // A file without an icon is an ordinary case and is not logged, unlike icon data that cannot be
  // decoded.
  if (!png) return PFData();
  MXKRasterImagePrimitives decoder;
  auto image = decoder.imageWithData(*png);
  if (!image || !image->CGImage()) {
    mxk_lessonaryGeneral().error("The icon of a file could not be read: %{public}@", path);
    return PFData();
  }
  return tiffOfImage(*image->CGImage());
}
