/*
 * Interface through which callers obtain fonts as shared MXKFont objects and read the two standard
 * sizes as plain numbers.
 */
#pragma once
// Makes fonts.

#include <memory>
#include "MentorixKit/core/MXKFont.h"

class MXKFontPrimitives {
 public:
  virtual ~MXKFontPrimitives() = default;
  virtual std::shared_ptr<MXKFont> systemFontOfSize(double size) = 0;
  virtual std::shared_ptr<MXKFont> boldSystemFontOfSize(double size) = 0;
  virtual std::shared_ptr<MXKFont> systemFont() = 0;
  // Const, unlike the makers above, so sizes can be read through a const reference.
  virtual double systemFontSize() const = 0;
  virtual double smallSystemFontSize() const = 0;
};
