#pragma once
// A device colour: the name of its colour space (nothing when the space has
// none) and its components in the space's order, alpha last.

#include <memory>
#include <optional>
#include <string>
#include <vector>

class PFColor {
 public:
  PFColor(std::optional<std::string> colorSpaceName, std::vector<double> components)
      : colorSpaceName_(std::move(colorSpaceName)), components_(std::move(components)) {}

  // Opaque black in the generic grey space, one shared object.
  static const std::shared_ptr<PFColor>& black() {
    static const auto color = std::make_shared<PFColor>(std::string("kPFColorSpaceGenericGray"),
                                                              std::vector<double>{0.0, 1.0});
    return color;
  }

  const std::optional<std::string>& colorSpaceName() const { return colorSpaceName_; }
  const std::vector<double>& components() const { return components_; }

 private:
  std::optional<std::string> colorSpaceName_;
  std::vector<double> components_;
};

using PFColorRef = std::shared_ptr<PFColor>;
