/*
 * Delivers a file's icon through a completion, so callers must not expect it on return.
 */
#pragma once
// Icons of files.

#include <functional>
#include <memory>
#include "MentorixKit/core/MXKImage.h"
#include "platform/foundation/PFURL.h"

class MXKWorkspaceUIPrimitives {
 public:
  virtual ~MXKWorkspaceUIPrimitives() = default;
  virtual void iconForURLCompletion(const PFURL& url, std::function<void(std::shared_ptr<MXKImage>)> completion) = 0;
};
