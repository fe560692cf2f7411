#pragma once
// A small RGB picture the simulated devices draw their screens and user
// pictures on: filled rectangles and text in a built-in 5x7 bitmap font
// (ASCII; lower case is drawn as upper case, anything else as "?"), encoded
// as PNG with libpng.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFData.h"
#include "platform/foundation/PFResult.h"

struct LSKSimulatedColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

class LSKSimulatedCanvas {
 public:
  // The font's cell: 5x7 glyphs in 6x8 cells (one column and one row apart).
  static constexpr int kGlyphWidth = 5;
  static constexpr int kGlyphHeight = 7;
  static constexpr int kCellWidth = 6;
  static constexpr int kCellHeight = 8;
  // The largest side drawn; larger sizes are refused by the callers.
  static constexpr int kMaximumSide = 4096;

  // width and height in 1...kMaximumSide, filled with `background`.
  LSKSimulatedCanvas(int width, int height, LSKSimulatedColor background);

  int width() const { return width_; }
  int height() const { return height_; }
  LSKSimulatedColor pixelAt(int x, int y) const;

  // Clipped to the canvas.
  void fillRect(int x, int y, int width, int height, LSKSimulatedColor color);
  // Draws `text` with its top-left corner at (x, y), each font pixel a
  // scale-by-scale square; clipped to the canvas.
  void drawText(std::string_view text, int x, int y, int scale, LSKSimulatedColor color);
  // The width `text` takes at `scale` (characters of UTF-8 text, not bytes).
  static int textWidth(std::string_view text, int scale);
  // The largest scale (at least 1) at which every line fits `width` and all
  // lines together (one cell apart) fit `height`.
  static int scaleToFit(const std::vector<std::string>& lines, int width, int height);

  // 8-bit RGB PNG.
  PFResult<PFData> PNGRepresentation() const;

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> pixels_;  // RGB rows
};
