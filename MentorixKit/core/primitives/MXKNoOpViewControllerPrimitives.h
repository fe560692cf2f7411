/*
 * The factory method makes a new MXKNoOpViewController on each call and keeps no reference, so the
 * caller is its sole owner.
 */
#pragma once
// Hands out empty content.

#include "MentorixKit/core/primitives/MXKNoOpViewController.h"
#include "MentorixKit/core/primitives/MXKViewControllerPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpViewControllerPrimitives : public PFObject, public MXKViewControllerPrimitives {
 public:
  std::shared_ptr<MXKViewController> emptyViewController() override { return std::make_shared<MXKNoOpViewController>(); }
};
