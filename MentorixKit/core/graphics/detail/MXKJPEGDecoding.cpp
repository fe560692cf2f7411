#include "MentorixKit/core/graphics/detail/MXKJPEGDecoding.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "platform/lessonarykit/LSKDataAdditions.h"

namespace {

struct JPEGErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JPEGErrorManager*>(info->err);
  errors->manager.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void jpegNoOutput(j_common_ptr) {}

// The decoder's working memory (a progressive picture keeps all its
// coefficients) is bounded as well as its output.
constexpr long kMaximumDecoderMemory = 96L << 20;

}  // namespace

namespace {

// Reads the header, and the pixels too when `pixels` is given. One function
// for both, since libjpeg's errors jump back to the frame that set them up.
bool readJPEG(const PFData& data, std::pair<std::size_t, std::size_t>* size, MXKJPEGPixels* pixels,
              std::size_t maximumSide, std::size_t maximumPixels, std::string* message) {
  if (!lsk_isJPEGData(data)) {
    if (message) *message = "not a JPEG picture";
    return false;
  }
  jpeg_decompress_struct info{};
  JPEGErrorManager errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegErrorExit;
  errors.manager.output_message = jpegNoOutput;
  // Nothing with a destructor is made between here and the last libjpeg call.
  if (setjmp(errors.jump)) {
    if (message) *message = errors.message;
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaximumDecoderMemory;
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  if (size) *size = {info.image_width, info.image_height};
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  info.out_color_space = JCS_EXT_BGRA;
  info.scale_num = 1;
  auto fits = [&] {
    return info.output_width > 0 && info.output_height > 0 && info.output_width <= maximumSide &&
           info.output_height <= maximumSide && std::size_t(info.output_width) * info.output_height <= maximumPixels;
  };
  for (unsigned denominator = 1; denominator <= 8; denominator *= 2) {
    info.scale_denom = denominator;
    jpeg_calc_output_dimensions(&info);
    if (fits()) break;
  }
  if (!fits()) {
    if (message) *message = "image too large";
    jpeg_destroy_decompress(&info);
    return false;
  }
  pixels->width = info.output_width;
  pixels->height = info.output_height;
  pixels->pixels.resize(pixels->width * pixels->height * 4);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels->pixels.data() + std::size_t(info.output_scanline) * pixels->width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> mxk_JPEGPixelSize(const PFData& data) {
  std::pair<std::size_t, std::size_t> size;
  if (!readJPEG(data, &size, nullptr, 0, 0, nullptr)) return std::nullopt;
  return size;
}

std::optional<MXKJPEGPixels> mxk_decodeJPEG(const PFData& data, std::size_t maximumSide, std::size_t maximumPixels,
                                            std::string* message) {
  MXKJPEGPixels pixels;
  if (!readJPEG(data, nullptr, &pixels, maximumSide, maximumPixels, message)) return std::nullopt;
  return pixels;
}
