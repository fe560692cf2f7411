/*
 * Gives the descriptor value equality and a matching hash, so that separately built descriptors
 * with the same inputs act as one key. Both work on the image pointers and never look at the
 * pictures' contents.
 */
#include "MentorixKit/catalog/MXKGroupAvatarDescriptor.h"

#include <cstdint>
#include <functional>
#include <typeinfo>

MXKGroupAvatarDescriptor::MXKGroupAvatarDescriptor(std::vector<std::shared_ptr<MXKImage>> studentImages,
                                                   PFSize studentImageSize, std::shared_ptr<MXKImage> badgeImage)
    : studentImages_(std::move(studentImages)), studentImageSize_(studentImageSize), badgeImage_(std::move(badgeImage)) {}

// Images are compared as the objects they are (an image has no value
// equality of its own).
bool MXKGroupAvatarDescriptor::isEqualToGroupAvatarDescriptor(const MXKGroupAvatarDescriptor* other) const {
  if (!other) return false;
  return studentImageSize_ == other->studentImageSize_ && badgeImage_ == other->badgeImage_ &&
         studentImages_ == other->studentImages_;
}

bool MXKGroupAvatarDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The exact class must match, which keeps the comparison symmetric with subclasses and makes the
  // cast below valid.
  if (typeid(other) != typeid(*this)) return false;
  return isEqualToGroupAvatarDescriptor(static_cast<const MXKGroupAvatarDescriptor*>(&other));
}

std::size_t MXKGroupAvatarDescriptor::hash() const {
  // Multiplying by 31 lets the order count, as it does in equality: images hashing to 2 and 3 give
  // 65, in reverse 95.
  std::size_t images = 0;
  for (const auto& image : studentImages_) images = images * 31 + std::hash<const void*>()(image.get());
  return images ^ std::hash<const void*>()(badgeImage_.get()) ^
         static_cast<std::size_t>(static_cast<std::int64_t>(studentImageSize_.width)) ^
         static_cast<std::size_t>(static_cast<std::int64_t>(studentImageSize_.height));
}
