/*
 * Abstract source of colours behind one shared handle type, ColorRef. The calls that derive a
 * colour take a handle and return a handle, so results can be chained through further calls.
 */
#pragma once
// Colours: by components, by asset name, transformed, and the system colours.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MXKColor;
class PFBundle;

class MXKColorPrimitives {
 public:
  using ColorRef = std::shared_ptr<MXKColor>;
  virtual ~MXKColorPrimitives() = default;
  // The three channels are bytes from 0 to 255 while alpha is a double, so a caller holding
  // channel fractions must scale them first.
  virtual ColorRef colorWithRedByteGreenByteBlueByteAlpha(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                                          double alpha) = 0;
  virtual ColorRef colorWithNameInBundle(const std::string& name, const std::shared_ptr<PFBundle>& bundle) = 0;
  virtual ColorRef colorBySaturatingColorByPercentage(const ColorRef& color, double percentage) = 0;
  virtual ColorRef colorByLighteningColorByPercentage(const ColorRef& color, double percentage) = 0;
  // The transformer is taken by value, so an implementation may keep it and call it after this
  // returns; what it captures must allow for that.
  virtual ColorRef dynamicColorForColorTransformer(const ColorRef& color,
                                                   std::function<ColorRef(const ColorRef&)> transformer) = 0;
  virtual ColorRef secondaryLabelColor() = 0;
  virtual ColorRef systemBlueColor() = 0;
  virtual ColorRef systemRedColor() = 0;
  virtual ColorRef systemGreenColor() = 0;
  virtual ColorRef systemPurpleColor() = 0;
  virtual ColorRef systemOrangeColor() = 0;
  virtual ColorRef whiteColor() = 0;
  virtual ColorRef clearColor() = 0;
};
