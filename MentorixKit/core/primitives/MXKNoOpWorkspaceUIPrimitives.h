#pragma once
// Workspace-interface primitives without icons.

#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKWorkspaceUIPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpWorkspaceUIPrimitives : public PFObject, public MXKWorkspaceUIPrimitives {
 public:
  // Calls the completion at once with nothing.
  void iconForURLCompletion(const PFURL&, std::function<void(std::shared_ptr<MXKImage>)> completion) override {
    if (completion) completion(nullptr);
  }
};
