#pragma once
// A class's colour: one of eight fixed backgrounds, found by the name stored
// in courses, by the school directory's colour type, by an older archive's
// image name or by an English colour word. Immutable: a copy is the same
// object. Equal by name, colour type, label and colour word.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"

class MXKCourseBackground : public PFObject {
 public:
  MXKCourseBackground(std::string backgroundName, std::uint64_t colorType, std::string accessibilityLabel,
                      std::string nonLocalizedHumanName, std::vector<std::string> imageNames, bool isWarmColor);

  bool isWarmColor() const { return warmColor_; }
  const std::string& backgroundName() const { return backgroundName_; }
  std::uint64_t colorType() const { return colorType_; }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  const std::string& nonLocalizedHumanName() const { return nonLocalizedHumanName_; }
  const std::vector<std::string>& imageNames() const { return imageNames_; }
  std::shared_ptr<const MXKCourseBackground> copy() const { return sharedAs<const MXKCourseBackground>(); }

  // Each call makes a new value.
  static std::shared_ptr<const MXKCourseBackground> orangeBackground();
  static std::shared_ptr<const MXKCourseBackground> redBackground();
  static std::shared_ptr<const MXKCourseBackground> pinkBackground();
  static std::shared_ptr<const MXKCourseBackground> purpleBackground();
  static std::shared_ptr<const MXKCourseBackground> blueBackground();
  static std::shared_ptr<const MXKCourseBackground> aquaBackground();
  static std::shared_ptr<const MXKCourseBackground> greenBackground();
  static std::shared_ptr<const MXKCourseBackground> grayBackground();
  // Orange.
  static std::shared_ptr<const MXKCourseBackground> defaultBackground();

  // Made once per process: the seven colours of school-directory classes,
  // and those followed by gray.
  static const std::vector<std::shared_ptr<const MXKCourseBackground>>& VSMBackgrounds();
  static const std::vector<std::shared_ptr<const MXKCourseBackground>>& allBackgrounds();
  // The directory's collection (type 1) or all backgrounds (any other type).
  static const std::vector<std::shared_ptr<const MXKCourseBackground>>& backgroundsForCollectionType(std::uint64_t type);

  // Searches allBackgrounds in order; the default background when nothing matches.
  static std::shared_ptr<const MXKCourseBackground> backgroundForName(const std::string& name);
  static std::shared_ptr<const MXKCourseBackground> backgroundForColorType(std::uint64_t colorType);
  // Compared lower-cased.
  static std::shared_ptr<const MXKCourseBackground> backgroundForNonLocalizedHumanName(const std::string& name);
  static std::shared_ptr<const MXKCourseBackground> backgroundForImageName(const std::string& imageName);

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 private:
  bool warmColor_;
  std::string backgroundName_;
  std::uint64_t colorType_;
  std::string accessibilityLabel_;
  std::string nonLocalizedHumanName_;
  std::vector<std::string> imageNames_;
};
