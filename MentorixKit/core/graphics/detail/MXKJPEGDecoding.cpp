#include "MentorixKit/core/graphics/detail/MXKJPEGDecoding.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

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

bool mxk_isJPEGHeader(const PFData& data) {
  return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

std::optional<std::pair<std::size_t, std::size_t>> mxk_JPEGPixelSize(const PFData& data) {
  if (!mxk_isJPEGHeader(data)) return std::nullopt;
  jpeg_decompress_struct info{};
  JPEGErrorManager errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegErrorExit;
  errors.manager.output_message = jpegNoOutput;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  const std::pair<std::size_t, std::size_t> size{info.image_width, info.image_height};
  jpeg_destroy_decompress(&info);
  return size;
}

std::optional<MXKJPEGPixels> mxk_decodeJPEG(const PFData& data, std::size_t maximumSide, std::size_t maximumPixels,
                                            std::string* message) {
  if (!mxk_isJPEGHeader(data)) {
    if (message) *message = "not a JPEG picture";
    return std::nullopt;
  }
  MXKJPEGPixels result;
  jpeg_decompress_struct info{};
  JPEGErrorManager errors{};
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegErrorExit;
  errors.manager.output_message = jpegNoOutput;
  // Nothing with a destructor is made between here and the last libjpeg call.
  if (setjmp(errors.jump)) {
    if (message) *message = errors.message;
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaximumDecoderMemory;
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_EXT_BGRA;
  info.scale_num = 1;
  for (unsigned denominator = 1; denominator <= 8; denominator *= 2) {
    info.scale_denom = denominator;
    jpeg_calc_output_dimensions(&info);
    if (info.output_width <= maximumSide && info.output_height <= maximumSide &&
        std::size_t(info.output_width) * info.output_height <= maximumPixels)
      break;
  }
  if (info.output_width == 0 || info.output_height == 0 || info.output_width > maximumSide ||
      info.output_height > maximumSide || std::size_t(info.output_width) * info.output_height > maximumPixels) {
    if (message) *message = "image too large";
    jpeg_destroy_decompress(&info);
    return std::nullopt;
  }
  result.width = info.output_width;
  result.height = info.output_height;
  result.pixels.resize(result.width * result.height * 4);
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = result.pixels.data() + std::size_t(info.output_scanline) * result.width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return result;
}
