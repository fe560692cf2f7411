#include "MentorixKit/core/graphics/detail/MXKJPEGDecoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "MentorixKit/core/graphics/detail/MXKRowReducer.h"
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

// Called for every row of MCUs the decoder reads, in every scan, and once
// a new scan's header is read: a scan past the bound of scans or of work
// ends the decode before its pass over the picture.
// The decode's state lives here rather than in locals of the frame that
// sets the jump: libjpeg holds its address, so it is in memory when an
// error jumps back.
struct JPEGProgress {
  jpeg_progress_mgr manager;
  std::size_t rows = 0;
  int scan = 0;                  // the last scan counted
  std::size_t coefficients = 0;  // what the scans counted read
  std::size_t budget = 0;        // 0 until the header is read
  std::unique_ptr<MXKRowReducer> reducer;
  std::vector<std::uint8_t> row;
};

[[noreturn]] void jpegRefuse(j_common_ptr common, const char* message) {
  auto* errors = reinterpret_cast<JPEGErrorManager*>(common->err);
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  std::longjmp(errors->jump, 1);
}

// The coefficients a picture has, each component's blocks of 64.
std::size_t coefficientsOf(const jpeg_decompress_struct& info) {
  std::size_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    blocks += std::size_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
  return blocks * DCTSIZE2;
}

void jpegProgress(j_common_ptr common) {
  auto* progress = reinterpret_cast<JPEGProgress*>(common->progress);
  ++progress->rows;
  auto* info = reinterpret_cast<j_decompress_ptr>(common);
  if (info->input_scan_number > kMaximumJPEGScans) {
    char message[64];
    std::snprintf(message, sizeof message, "more than %d scans", kMaximumJPEGScans);
    jpegRefuse(common, message);
  }
  if (progress->budget == 0 || info->input_scan_number == progress->scan) return;
  // A new scan: its blocks, each read from the first to the last
  // coefficient the scan carries (all of them in a sequential picture,
  // whatever its header says).
  progress->scan = info->input_scan_number;
  std::size_t blocks = 0;
  for (int i = 0; i < info->comps_in_scan; ++i)
    blocks += std::size_t(info->cur_comp_info[i]->width_in_blocks) * info->cur_comp_info[i]->height_in_blocks;
  const int band = info->progressive_mode ? std::max(info->Se - info->Ss + 1, 1) : DCTSIZE2;
  const std::size_t read = progress->coefficients + blocks * std::size_t(band);
  if (read > progress->budget) jpegRefuse(common, "scans read more than the picture holds");
  progress->coefficients = read;
}

struct Request {
  std::size_t maximumSide = 0, maximumPixels = 0, fitSide = 0;
};

// Reads the header, and the pixels too when `pixels` is given. One function
// for both, since libjpeg's errors jump back to the frame that set them up.
bool readJPEG(const PFData& data, std::pair<std::size_t, std::size_t>* size, MXKJPEGPixels* pixels,
              const Request& request, std::string* message, MXKImageDecodeWork* work) {
  if (!lsk_isJPEGData(data)) {
    if (message) *message = "not a JPEG picture";
    return false;
  }
  jpeg_decompress_struct info{};
  JPEGErrorManager errors{};
  JPEGProgress progress{};
  auto& reducer = progress.reducer;
  auto& row = progress.row;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegErrorExit;
  errors.manager.output_message = jpegNoOutput;
  progress.manager.progress_monitor = jpegProgress;
  auto account = [&] {
    if (!work) return;
    work->inputBytes = info.src ? data.size() - info.src->bytes_in_buffer : 0;
    work->scans = std::size_t(info.input_scan_number);
    work->scanRows = progress.rows;
    work->coefficients = progress.coefficients;
    work->pixelBytes = (pixels ? pixels->pixels.capacity() : 0) + row.capacity() +
                       (reducer ? reducer->workingBytes() : 0);
  };
  if (setjmp(errors.jump)) {
    if (message) *message = errors.message;
    account();
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress.manager;
  // The decoder's working memory is bounded as well as its output: a
  // progressive or multi-scan picture keeps all its coefficients (two bytes
  // each) at any scale, which is refused (the decoder has no backing store)
  // past what the use allows.
  info.mem->max_memory_to_use = long(mxk_decodeWorkingBytesForSide(request.fitSide));
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  if (size) *size = {info.image_width, info.image_height};
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return true;
  }
  progress.budget = kMaximumJPEGCoefficientPasses * coefficientsOf(info);
  info.out_color_space = JCS_EXT_BGRA;
  info.scale_num = 1;
  auto outputSize = [&](unsigned denominator) {
    info.scale_denom = denominator;
    jpeg_calc_output_dimensions(&info);
    return std::pair<std::size_t, std::size_t>{info.output_width, info.output_height};
  };
  auto fits = [&](std::pair<std::size_t, std::size_t> s) {
    return s.first > 0 && s.second > 0 && s.first <= request.maximumSide && s.second <= request.maximumSide &&
           s.first * s.second <= request.maximumPixels;
  };
  // The smallest scale still as large as the picture is shown, then a
  // smaller one while the bound asks for it.
  const auto wanted = mxk_sizeFittingSide(info.image_width, info.image_height, request.fitSide);
  unsigned denominator = 1;
  while (denominator < 8) {
    const auto half = outputSize(denominator * 2);
    if (half.first < wanted.first || half.second < wanted.second) break;
    denominator *= 2;
  }
  while (!fits(outputSize(denominator)) && denominator < 8) denominator *= 2;
  const auto decoded = outputSize(denominator);
  if (!fits(decoded)) {
    if (message) *message = "image too large";
    jpeg_destroy_decompress(&info);
    return false;
  }
  const auto shown = mxk_sizeFittingSide(decoded.first, decoded.second, request.fitSide);
  pixels->width = shown.first;
  pixels->height = shown.second;
  // The decoder's own memory is taken as it starts (refused there past its
  // bound), before the result's.
  jpeg_start_decompress(&info);
  if (shown != decoded) {
    reducer = std::make_unique<MXKRowReducer>(decoded.first, decoded.second, shown.first, shown.second);
    row.resize(4 * decoded.first);
  } else {
    pixels->pixels.resize(pixels->width * pixels->height * 4);
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW target = reducer ? row.data()
                              : pixels->pixels.data() + std::size_t(info.output_scanline) * pixels->width * 4;
    jpeg_read_scanlines(&info, &target, 1);
    if (reducer) reducer->addRow(row.data());
  }
  jpeg_finish_decompress(&info);
  account();
  if (reducer) pixels->pixels = reducer->take();
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> mxk_JPEGPixelSize(const PFData& data) {
  std::pair<std::size_t, std::size_t> size;
  if (!readJPEG(data, &size, nullptr, {}, nullptr, nullptr)) return std::nullopt;
  return size;
}

std::optional<MXKJPEGPixels> mxk_decodeJPEG(const PFData& data, std::size_t maximumSide, std::size_t maximumPixels,
                                            std::size_t fitSide, std::string* message, MXKImageDecodeWork* work) {
  MXKJPEGPixels pixels;
  if (!readJPEG(data, nullptr, &pixels, {maximumSide, maximumPixels, fitSide}, message, work)) return std::nullopt;
  return pixels;
}
