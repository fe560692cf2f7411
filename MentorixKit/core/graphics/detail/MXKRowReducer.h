#pragma once
// Reduces a picture while it is decoded, a row at a time: each target pixel
// is the average of the source pixels it covers, so a large picture shown
// small never needs its whole bitmap.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class MXKRowReducer {
 public:
  // Target sizes are at most the source's and at least 1.
  MXKRowReducer(std::size_t sourceWidth, std::size_t sourceHeight, std::size_t targetWidth, std::size_t targetHeight);
  // The next source row: 4 bytes a pixel, premultiplied.
  void addRow(const std::uint8_t* row);
  // The target's pixels, 4 * targetWidth bytes a row, once every row is in.
  std::vector<std::uint8_t> take() { return std::move(pixels_); }
  // The bytes held besides the result.
  std::size_t workingBytes() const { return sums_.size() * sizeof(std::uint64_t) + columns_.size() * sizeof(std::size_t); }

 private:
  void emitRow();

  std::size_t sourceWidth_, sourceHeight_, targetWidth_, targetHeight_;
  std::vector<std::size_t> columns_;  // target column of each source column
  std::vector<std::size_t> columnCounts_;
  std::vector<std::uint64_t> sums_;
  std::vector<std::uint8_t> pixels_;
  std::size_t sourceRow_ = 0, targetRow_ = 0, rowsInSum_ = 0;
};

// The size of a width x height picture shrunk, keeping its shape, to fit
// `side` pixels a side; its own size when it fits already or `side` is 0.
std::pair<std::size_t, std::size_t> mxk_sizeFittingSide(std::size_t width, std::size_t height, std::size_t side);

// What a decode shown at `side` pixels a side (0: at its own size) may hold
// besides its result: the whole picture, when its format makes the decoder
// keep it (a progressive JPEG's coefficients, an interlaced PNG's rows),
// must fit here, so a picture shown small costs a few MB whatever its size.
// Four times the shown bitmap, at least 8 MB; 96 MB at its own size.
inline constexpr std::size_t kMaximumDecodeWorkingBytes = std::size_t(96) << 20;
std::size_t mxk_decodeWorkingBytesForSide(std::size_t side);
