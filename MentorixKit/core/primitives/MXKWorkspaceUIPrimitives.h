#pragma once
// Icons of files and applications.

#include <functional>
#include <memory>

#include "platform/foundation/PFURL.h"

class MXKImage;

class MXKWorkspaceUIPrimitives {
 public:
  virtual ~MXKWorkspaceUIPrimitives() = default;
  // The completion gets the icon, or nothing.
  virtual void iconForURLCompletion(const PFURL& url, std::function<void(std::shared_ptr<MXKImage>)> completion) = 0;
};
