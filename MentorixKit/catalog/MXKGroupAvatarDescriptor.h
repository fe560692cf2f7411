#pragma once
// The inputs of a group's avatar picture; the view models key the rendered
// picture by it.

#include <memory>
#include <vector>

#include "platform/foundation/PFGeometry.h"
#include "platform/foundation/PFObject.h"

class MXKImage;

class MXKGroupAvatarDescriptor : public PFObject {
 public:
  MXKGroupAvatarDescriptor(std::vector<std::shared_ptr<MXKImage>> studentImages, PFSize studentImageSize,
                           std::shared_ptr<MXKImage> badgeImage);

  const std::vector<std::shared_ptr<MXKImage>>& studentImages() const { return studentImages_; }
  PFSize studentImageSize() const { return studentImageSize_; }
  const std::shared_ptr<MXKImage>& badgeImage() const { return badgeImage_; }

  // Same size, the same badge and the same images in order.
  bool isEqualToGroupAvatarDescriptor(const MXKGroupAvatarDescriptor* other) const;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 private:
  std::vector<std::shared_ptr<MXKImage>> studentImages_;
  PFSize studentImageSize_;
  std::shared_ptr<MXKImage> badgeImage_;
};
