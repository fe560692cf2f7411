#pragma once
// The silhouettes shown where a person or a group has no picture.

#include <memory>

#include "platform/foundation/PFObject.h"

class MXKImage;

class MXKTemplateImageProvider : public PFObject {
 public:
  // A new provider on every call.
  static std::shared_ptr<MXKTemplateImageProvider> sharedProvider();
  // The template images "MXKUserSilhouette" and "MXKGroupSilhouette" of the
  // installed image primitives; nothing without them.
  std::shared_ptr<MXKImage> userSilhouette() const;
  std::shared_ptr<MXKImage> groupSilhouette() const;
};
