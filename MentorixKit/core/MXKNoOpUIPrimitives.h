/*
 * Satisfies the MXKUIPrimitives interface with no family behind it: every accessor answers null.
 * Code that may be handed this object must test each family pointer before calling through it.
 */
#pragma once
// The user-interface primitives of a process without a user interface.

#include "MentorixKit/core/MXKUIPrimitives.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpUIPrimitives : public PFObject, public MXKUIPrimitives {
 public:
  MXKNoOpUIPrimitives() = default;
  // Null here means the whole family is absent, which differs from MXKNoOpDisplayPrimitives, a
  // usable object that reports no displays.
  std::shared_ptr<MXKColorPrimitives> color() override { return nullptr; }
  std::shared_ptr<MXKFontPrimitives> font() override { return nullptr; }
  std::shared_ptr<MXKImagePrimitives> image() override { return nullptr; }
  std::shared_ptr<MXKWorkspaceUIPrimitives> workspaceUI() override { return nullptr; }
  std::shared_ptr<MXKAttributedStringPrimitives> attributedString() override { return nullptr; }
  std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContext() override { return nullptr; }
  std::shared_ptr<MXKApplicationPrimitives> application() override { return nullptr; }
  std::shared_ptr<MXKDisplayPrimitives> display() override { return nullptr; }
  std::shared_ptr<MXKViewControllerPrimitives> viewController() override { return nullptr; }
  std::shared_ptr<MXKCollectionViewPrimitives> collectionView() override { return nullptr; }
};
