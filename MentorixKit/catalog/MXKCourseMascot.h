#pragma once
// The fixed set of class mascots (image name, system symbol, spoken label)
// and the mapping between mascot image names and the school directory's
// mascot numbers. Immutable; equality is identity.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFObject.h"

class MXKImageDescriptor;

class MXKCourseMascot : public PFObject {
 public:
  MXKCourseMascot(std::string imageName, std::string symbolName, std::string accessibilityLabel);

  const std::string& imageName() const { return imageName_; }
  const std::string& symbolName() const { return symbolName_; }
  const std::string& accessibilityLabel() const { return accessibilityLabel_; }
  // The picture: the system symbol, else this library's image of the
  // symbol's name; marked as requiring localization.
  std::shared_ptr<MXKImageDescriptor> imageDescriptor() const;

  // The eight mascots a teacher picks from, in order; built once per process.
  static const std::vector<std::shared_ptr<const MXKCourseMascot>>& allMascots();
  // "Reading".
  static std::shared_ptr<const MXKCourseMascot> defaultMascot();
  // A new "BookStack" mascot, labelled "Books".
  static std::shared_ptr<const MXKCourseMascot> defaultImmutableMascot();
  // The mascot at the index modulo 8.
  static std::shared_ptr<const MXKCourseMascot> mascotForIndex(std::size_t index);
  // Nothing for a name outside the table.
  static std::shared_ptr<const MXKCourseMascot> mascotWithImageName(const std::string& imageName);
  // Image name to directory number, all nine mascots.
  static const std::map<std::string, std::uint64_t>& mascotTypeByMascotName();
  // 0 for an unknown name.
  static std::uint64_t courseMascotTypeForImageName(const std::string& imageName);
  // "Reading" for an unknown number.
  static std::string courseMascotNameForCourseMascotType(std::uint64_t type);

 private:
  std::string imageName_;
  std::string symbolName_;
  std::string accessibilityLabel_;
};
