#pragma once
// The identity of a composed group picture: the pictured people's image
// identifiers in order, an optional badge and the picture's size. Its text
// form names the picture's file in the group-image cache.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"

class MXKGroupImageDescriptor : public PFObject {
 public:
  MXKGroupImageDescriptor(std::vector<std::string> studentImageIdentifiers, PFSize groupImageSize,
                          std::optional<std::string> badgeImageIdentifier);

  const std::vector<std::string>& studentImageidentifiers() const { return studentImageIdentifiers_; }
  const std::optional<std::string>& badgeImageIdentifier() const { return badgeImageIdentifier_; }
  PFSize groupImageSize() const { return groupImageSize_; }

  // "a+b+c|{90, 90}|<None>".
  std::string stringValue() const;
  bool isEqualToDescriptor(const MXKGroupImageDescriptor& other) const;
  std::shared_ptr<MXKGroupImageDescriptor> copy() const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 private:
  std::vector<std::string> studentImageIdentifiers_;
  PFSize groupImageSize_;
  std::optional<std::string> badgeImageIdentifier_;
};
