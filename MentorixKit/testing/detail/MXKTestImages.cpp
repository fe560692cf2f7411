/*
 * Makes image files in memory for tests of decoders, some plain and some deliberately misleading.
 * Plain pictures come from libpng and libjpeg, fed one repeated row so that memory use does not
 * grow with the height. The misleading ones start from such output and are then edited as bytes: a
 * chunk spliced in, a header rewritten, a scan repeated. Edits to a PNG need fresh chunk
 * checksums, which crc32Of and putBigEndian32 supply; JPEG segments carry none. A failure aborts
 * or exits the program, so callers get no error value.
 */
#include "MentorixKit/testing/MXKTestImages.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {

// libpng calls this many times for one file; the io pointer is the PFData given to
// png_set_write_fn.
void appendPNGBytes(png_structp png, png_bytep bytes, png_size_t size) {
  auto* out = static_cast<PFData*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + size);
}

// Needed although it does nothing: given a null flush function, libpng uses its default, which
// would treat the PFData as a FILE.
void flushNothing(png_structp) {}

}  // namespace

PFData mxk_testPNGOfSize(std::size_t width, std::size_t height, bool interlaced, int bitDepth) {
  PFData out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero and aborts.
  // The null checks come first because png_jmpbuf needs a valid struct.
  if (!png || !info || setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &out, appendPNGBytes, flushNothing);
  // One colour, rows filtered to the difference from the pixel before:
  // nearly all zeros, so the file stays small and quick to make.
  png_set_filter(png, 0, PNG_FILTER_SUB);
  png_set_compression_level(png, 6);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
               PNG_COLOR_TYPE_RGBA, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Each sample's bytes all the same, so 16 bits read as the 8-bit colour.
  const std::size_t sampleBytes = bitDepth == 16 ? 2 : 1;
  const png_byte colour[4] = {0x20, 0x80, 0xE0, 0xFF};
  std::vector<png_byte> row(4 * sampleBytes * width);
  // At 16 bits, bytes 0 and 1 are both 0x20 and bytes 2 and 3 both 0x80; byte 8 starts the next
  // pixel, as 8 / 2 % 4 is 0.
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = colour[i / sampleBytes % 4];
  // Seven passes for Adam7, otherwise one. Each pass is given every full row, and libpng picks out
  // the pixels that belong to it.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t y = 0; y < height; ++y) png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

namespace {

std::uint32_t crc32Of(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    // One bit per step: the subtraction gives a mask of all ones when the low bit is set and zero
    // otherwise, so the polynomial is applied without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its integers high byte first: 300 is written as 00 00 01 2C.
void putBigEndian32(std::uint8_t* p, std::uint32_t value) {
  p[0] = std::uint8_t(value >> 24);
  p[1] = std::uint8_t(value >> 16);
  p[2] = std::uint8_t(value >> 8);
  p[3] = std::uint8_t(value);
}

}  // namespace

// `type` must have at least four characters, since four are copied into the chunk. Any type but
// "iTXt" gets the three-byte prefix.
PFData mxk_testPNGWithCompressedChunk(std::size_t width, std::size_t height, const char* type,
                                      std::size_t inflatedBytes) {
  const PFData picture = mxk_testPNGOfSize(width, height);
  // The keyword, its end, and what each kind puts before its stream: the
  // compression method, and for international text its flag and the empty
  // language tag and translated keyword.
  const std::string kind(type);
  PFData body = kind == "iTXt" ? PFData{'k', 0, 1, 0, 0, 0} : PFData{'k', 0, 0};
  z_stream stream{};
  if (deflateInit(&stream, 9) != Z_OK) std::abort();
  const std::vector<std::uint8_t> zeros(1u << 20, 0);
  std::vector<std::uint8_t> out(1u << 16);
  // Feeds zeros in pieces of at most 1 MiB, so the size asked for is never held in memory. For 2.5
  // MiB the pieces are 1, 1 and 0.5, and the last is sent with Z_FINISH. For 0 bytes the first,
  // empty piece already finishes the stream.
  for (std::size_t left = inflatedBytes;;) {
    const std::size_t piece = std::min(left, zeros.size());
    stream.next_in = const_cast<std::uint8_t*>(zeros.data());
    stream.avail_in = static_cast<uInt>(piece);
    left -= piece;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status;
    // A completely filled output buffer may mean deflate has more to give, so it is called again
    // until some room is left over.
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      status = deflate(&stream, flush);
      body.insert(body.end(), out.data(), out.data() + (out.size() - stream.avail_out));
    } while (stream.avail_out == 0);
    if (flush == Z_FINISH && status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  // Length, type, body, CRC of type and body; right after the header chunk.
  PFData chunk(8);
  putBigEndian32(chunk.data(), static_cast<std::uint32_t>(body.size()));
  std::copy(type, type + 4, chunk.begin() + 4);
  chunk.insert(chunk.end(), body.begin(), body.end());
  chunk.resize(chunk.size() + 4);
  // For a body of 20 bytes the chunk is 32 long: the checksum covers 24 bytes from offset 4,
  // leaving out the length and itself, and is stored at offset 28.
  putBigEndian32(&chunk[chunk.size() - 4], crc32Of(&chunk[4], chunk.size() - 8));
  // The signature takes 8 bytes and the header chunk 25: length 4, type 4, data 13, checksum 4.
  constexpr std::size_t kAfterHeader = 8 + 25;
  PFData result(picture.begin(), picture.begin() + kAfterHeader);
  result.insert(result.end(), chunk.begin(), chunk.end());
  result.insert(result.end(), picture.begin() + kAfterHeader, picture.end());
  return result;
}

PFData mxk_testPNGInflatingPastItsRows(std::size_t width, std::size_t height, std::size_t bytesPastImage) {
  // Rows of zeros 4096 pixels wide: every byte of them, filter bytes
  // included, reads as transparent rows of any narrower picture.
  constexpr std::size_t kWideWidth = 4096, kWideRow = 1 + 4 * kWideWidth;
  // Counts the small picture's bytes, one filter byte per row included, adds the excess and rounds
  // up to whole wide rows. For 100 x 100 and 1000000 extra, 1040100 bytes need 64 rows of 16385,
  // so the true excess can be slightly larger than asked.
  const std::size_t rows = (4 * width * height + height + bytesPastImage + kWideRow - 1) / kWideRow;
  PFData out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (!png || !info || setjmp(png_jmpbuf(png))) std::abort();
  png_set_write_fn(png, &out, appendPNGBytes, flushNothing);
  // Without filtering each row's filter byte is 0, like the pixels, so the stream is all zeros and
  // can be cut into rows of another width.
  png_set_filter(png, 0, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, kWideWidth, static_cast<png_uint_32>(rows), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(4 * kWideWidth, 0);
  for (std::size_t y = 0; y < rows; ++y) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The header (signature, length, "IHDR", width, height, ...) claims the small picture.
  putBigEndian32(&out[16], static_cast<std::uint32_t>(width));
  putBigEndian32(&out[20], static_cast<std::uint32_t>(height));
  // Comes after both size edits, as it covers them: 17 bytes from offset 12, the type and the 13
  // bytes of data.
  putBigEndian32(&out[29], crc32Of(&out[12], 17));
  return out;
}

PFData mxk_testProgressiveJPEGRepeatingItsLastScan(std::size_t width, std::size_t height, std::size_t repeats) {
  PFData data = mxk_testJPEGOfSize(width, height, /*progressive=*/true);
  std::size_t lastScan = 0;
  for (std::size_t i = 0; i + 1 < data.size(); ++i) {
    // Inside coded data an FF byte is followed by a stuffed 00, so this pair marks a real scan
    // start there. The last match wins; 0 can mean "none found" because a file begins with its
    // start-of-image marker.
    if (data[i] == 0xFF && data[i + 1] == 0xDA) lastScan = i;
  }
  if (lastScan == 0 || data.size() < 2) std::abort();
  const std::size_t end = data.size() - 2;  // the end-of-image marker
  const PFData scan(data.begin() + std::ptrdiff_t(lastScan), data.begin() + std::ptrdiff_t(end));
  PFData out(data.begin(), data.begin() + std::ptrdiff_t(end));
  // The copies go before the end marker, where a decoder still reads scans. They bring no Huffman
  // tables, because those defined earlier stay in force.
  for (std::size_t i = 0; i < repeats; ++i) out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), data.end() - 2, data.end());
  return out;
}

namespace {

// A JPEG of `row` (one row of samples, `components` a pixel) repeated down
// the picture; `configure` sets what differs after the defaults.
PFData encodedJPEG(std::size_t width, std::size_t height, const std::vector<JSAMPLE>& row, int components,
                   J_COLOR_SPACE space, const std::function<void(jpeg_compress_struct&)>& configure) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The standard handler ends the program on a fatal error, so the calls below need no checks. It
  // must be in place before jpeg_create_compress, which may already report through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  jpeg_set_defaults(&info);
  // Runs after jpeg_set_defaults, which would overwrite its settings, and before compression
  // starts, when they take effect.
  configure(info);
  jpeg_start_compress(&info, TRUE);
  JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row.data())};
  while (info.next_scanline < info.image_height) jpeg_write_scanlines(&info, rows, 1);
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The pointer and size are final only after jpeg_finish_compress. libjpeg allocated the buffer
  // with malloc, as it was given none, so it is copied and then freed here.
  PFData out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

}  // namespace

PFData mxk_testJPEGOfSize(std::size_t width, std::size_t height, bool progressive) {
  std::vector<JSAMPLE> row(3 * width);
  for (std::size_t x = 0; x < width; ++x) {
    row[3 * x] = 0xE0;
    row[3 * x + 1] = 0x80;
    row[3 * x + 2] = 0x20;
  }
  return encodedJPEG(width, height, row, 3, JCS_RGB, [&](jpeg_compress_struct& info) {
    jpeg_set_quality(&info, 50, TRUE);
    if (progressive) jpeg_simple_progression(&info);
  });
}

PFData mxk_testProgressiveJPEGOfACoefficientAScan(std::size_t width, std::size_t height) {
  std::vector<JSAMPLE> row(width);
  // Wraps at 256, so x = 37 gives 259 - 256 = 3. The changing values give the scans after the
  // first something to code.
  for (std::size_t x = 0; x < width; ++x) row[x] = static_cast<JSAMPLE>(x * 7);
  std::vector<jpeg_scan_info> scans(DCTSIZE2);
  // One component, with first and last coefficient both k and no bits held back for a later
  // refinement: k = 0 is the DC scan, 1 to 63 the AC ones. libjpeg keeps a pointer to this list,
  // so it has to live until the encoding returns.
  for (int k = 0; k < DCTSIZE2; ++k) scans[std::size_t(k)] = {1, {0, 0, 0, 0}, k, k, 0, 0};
  return encodedJPEG(width, height, row, 1, JCS_GRAYSCALE, [&](jpeg_compress_struct& info) {
    info.scan_info = scans.data();
    info.num_scans = DCTSIZE2;
  });
}

PFData mxk_testJPEGClaimingSize(std::size_t width, std::size_t height) {
  PFData data = mxk_testJPEGOfSize(16, 16);
  // The baseline frame header: FF C0, length, precision, height, width.
  for (std::size_t i = 0; i + 9 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == 0xC0) {
      // Only the low 16 bits of each size fit: 8192 is written as 20 00, while 70000 would claim
      // 4464. The coded data still describes 16 x 16 pixels.
      data[i + 5] = static_cast<std::uint8_t>(height >> 8);
      data[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
      data[i + 7] = static_cast<std::uint8_t>(width >> 8);
      data[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
      return data;
    }
  }
  std::abort();
}
