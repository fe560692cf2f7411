#pragma once
// What one decode of a picture cost, counted as work rather than time so
// the bounds on it can be checked on any machine: the bytes the decoder
// took in, the image bytes it inflated (PNG), the scans, rows of scans
// and coefficients it read (JPEG), and the bytes it held for pixels.

#include <cstddef>

struct MXKImageDecodeWork {
  std::size_t inputBytes = 0;
  std::size_t inflatedBytes = 0;
  std::size_t scans = 0;
  std::size_t scanRows = 0;
  std::size_t coefficients = 0;  // JPEG: what each scan reads, summed over the scans
  std::size_t pixelBytes = 0;  // the result's and every row or picture buffer besides
};
