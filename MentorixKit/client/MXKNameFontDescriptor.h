#pragma once
// The key of the process-wide cache of fitted names: a name, a width and a
// font. Equal (exactly this class) when the three are; fonts compare by
// identity.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"

class MXKFont;

class MXKNameFontDescriptor : public PFObject {
 public:
  MXKNameFontDescriptor(std::optional<std::string> name, double width, std::shared_ptr<MXKFont> font)
      : name_(std::move(name)), width_(width), font_(std::move(font)) {}
  MXKNameFontDescriptor(const MXKNameFontDescriptor& other)
      : PFObject(), name_(other.name_), width_(other.width_), font_(other.font_) {}

  const std::optional<std::string>& name() const { return name_; }
  double width() const { return width_; }
  const std::shared_ptr<MXKFont>& font() const { return font_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool operator==(const MXKNameFontDescriptor& other) const { return isEqual(other); }
  struct Hash {
    std::size_t operator()(const MXKNameFontDescriptor& d) const { return d.hash(); }
  };

 private:
  std::optional<std::string> name_;
  double width_;
  std::shared_ptr<MXKFont> font_;
};
