/*
 * Abstract font source: a caller names a size or takes systemFont, and can feed the two standard
 * sizes into the sized calls.
 */
#pragma once
// System fonts and their standard sizes.

#include <memory>

class MXKFont;

class MXKFontPrimitives {
 public:
  virtual ~MXKFontPrimitives() = default;
  virtual std::shared_ptr<MXKFont> systemFontOfSize(double size) = 0;
  virtual std::shared_ptr<MXKFont> boldSystemFontOfSize(double size) = 0;
  virtual std::shared_ptr<MXKFont> systemFont() = 0;
  virtual double systemFontSize() = 0;
  virtual double smallSystemFontSize() = 0;
};
