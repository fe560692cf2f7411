/*
 * Turns a group picture's inputs into a text key and compares them by value. The text, the
 * equality and the hash draw on the same three fields, so a field added to the descriptor has to
 * be added to each of them and to the copy.
 */
#include "MentorixKit/catalog/MXKGroupImageDescriptor.h"

#include <functional>
#include <typeinfo>

#include "MentorixKit/core/graphics/MXKRectUtilities.h"
#include "platform/foundation/PFFormat.h"

MXKGroupImageDescriptor::MXKGroupImageDescriptor(std::vector<std::string> studentImageIdentifiers,
                                                 PFSize groupImageSize,
                                                 std::optional<std::string> badgeImageIdentifier)
    : studentImageIdentifiers_(std::move(studentImageIdentifiers)),
      groupImageSize_(groupImageSize),
      badgeImageIdentifier_(std::move(badgeImageIdentifier)) {}

std::string MXKGroupImageDescriptor::stringValue() const {
  std::string joined;
  // The order of the people is kept: "a" and "b" give "a+b", never "b+a". Without any people the
  // text starts with the "|" before the size.
  for (std::size_t i = 0; i < studentImageIdentifiers_.size(); ++i) {
    if (i) joined += "+";
    joined += studentImageIdentifiers_[i];
  }
  return PFFormat("%@|%@|%@", joined, MXKStringFromCGSize(groupImageSize_), badgeImageIdentifier_.value_or("<None>"));
}

bool MXKGroupImageDescriptor::isEqualToDescriptor(const MXKGroupImageDescriptor& other) const {
  return groupImageSize_ == other.groupImageSize_ && studentImageIdentifiers_ == other.studentImageIdentifiers_ &&
         badgeImageIdentifier_ == other.badgeImageIdentifier_;
}

std::shared_ptr<MXKGroupImageDescriptor> MXKGroupImageDescriptor::copy() const {
  return std::make_shared<MXKGroupImageDescriptor>(studentImageIdentifiers_, groupImageSize_, badgeImageIdentifier_);
}

bool MXKGroupImageDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // A subclass object is never equal to a plain descriptor, whichever of the two is asked.
  if (typeid(other) != typeid(*this)) return false;
  return isEqualToDescriptor(static_cast<const MXKGroupImageDescriptor&>(other));
}

std::size_t MXKGroupImageDescriptor::hash() const {
  std::size_t h = 0;
  for (const auto& identifier : studentImageIdentifiers_) h = h * 31 + std::hash<std::string>()(identifier);
  // A missing badge adds 0 and so leaves the hash as it is; the size is hashed unrounded, in line
  // with the exact comparison in isEqualToDescriptor.
  return h ^ std::hash<double>()(groupImageSize_.height) ^ std::hash<double>()(groupImageSize_.width) ^
         (badgeImageIdentifier_ ? std::hash<std::string>()(*badgeImageIdentifier_) : 0);
}
