/*
 * Shrinks pictures by averaging boxes of pixels: the constructor maps source columns to target
 * columns, addRow sums the source rows of one target row, and emitRow divides and clears the sums.
 * Rows must come in order. Two helpers give the target size and the memory allowance.
 */
#include "MentorixKit/core/graphics/detail/MXKRowReducer.h"

#include <algorithm>

MXKRowReducer::MXKRowReducer(std::size_t sourceWidth, std::size_t sourceHeight, std::size_t targetWidth,
                             std::size_t targetHeight)
    : sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      targetWidth_(targetWidth),
      targetHeight_(targetHeight),
      columns_(sourceWidth),
      columnCounts_(targetWidth, 0),
      sums_(4 * targetWidth, 0),
      pixels_(4 * targetWidth * targetHeight, 0) {
  // With 5 source and 2 target columns the mapping is 0, 0, 0, 1, 1, so the counts are 3 and 2.
  for (std::size_t x = 0; x < sourceWidth_; ++x) {
    columns_[x] = x * targetWidth_ / sourceWidth_;
    ++columnCounts_[columns_[x]];
  }
}

void MXKRowReducer::addRow(const std::uint8_t* row) {
  // A surplus row would make emitRow write past the end of pixels_.
  if (sourceRow_ >= sourceHeight_) return;
  for (std::size_t x = 0; x < sourceWidth_; ++x) {
    std::uint64_t* sum = &sums_[4 * columns_[x]];
    for (int c = 0; c < 4; ++c) sum[c] += row[4 * x + c];
  }
  ++rowsInSum_;
  ++sourceRow_;
  // The source row that follows belongs to the next target row, or there is none.
  if (sourceRow_ == sourceHeight_ || sourceRow_ * targetHeight_ / sourceHeight_ != targetRow_) emitRow();
}

void MXKRowReducer::emitRow() {
  std::uint8_t* out = &pixels_[4 * targetWidth_ * targetRow_];
  for (std::size_t x = 0; x < targetWidth_; ++x) {
    const std::uint64_t count = std::uint64_t(columnCounts_[x]) * rowsInSum_;
    for (int c = 0; c < 4; ++c) {
      std::uint64_t& sum = sums_[4 * x + c];
      // Half the count rounds to nearest: sum 7 over 2 pixels gives 4.
      out[4 * x + c] = static_cast<std::uint8_t>(count ? (sum + count / 2) / count : 0);
      sum = 0;
    }
  }
  rowsInSum_ = 0;
  ++targetRow_;
}

std::pair<std::size_t, std::size_t> mxk_sizeFittingSide(std::size_t width, std::size_t height, std::size_t side) {
  const std::size_t longest = std::max(width, height);
  if (side == 0 || longest <= side) return {width, height};
  // 1000 x 300 at side 128 gives 128 x 38; a thin side never drops to 0.
  auto scaled = [&](std::size_t length) { return std::max<std::size_t>(1, (length * side + longest / 2) / longest); };
  return {scaled(width), scaled(height)};
}

std::size_t mxk_decodeWorkingBytesForSide(std::size_t side) {
  if (side == 0 || side > 4096) return kMaximumDecodeWorkingBytes;
  // Side 512 is raised from 4 MB to 8, 1024 gets 16, 4096 is cut from 256 to 96.
  return std::min(kMaximumDecodeWorkingBytes, std::max(std::size_t(8) << 20, 4 * 4 * side * side));
}
