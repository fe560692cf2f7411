/*
 * Accessors and private slots pair up one to one: an accessor fills its slot if that is still
 * empty and answers a shared pointer to the same object from then on. No family is left null here,
 * so a caller's null check passes and the call goes on to the do-nothing object.
 */
#pragma once
// The user-interface primitives of a process without a user interface: each
// family's do-nothing object, made on first read and then kept.

#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "platform/foundation/PFObject.h"

// A family added to MXKUIPrimitives needs an override and a slot here too, or this class becomes
// abstract and can't be made.
class MXKNoOpUIPrimitives : public PFObject, public MXKUIPrimitives {
 public:
  std::shared_ptr<MXKColorPrimitives> color() override;
  std::shared_ptr<MXKFontPrimitives> font() override;
  std::shared_ptr<MXKImagePrimitives> image() override;
  std::shared_ptr<MXKWorkspaceUIPrimitives> workspaceUI() override;
  std::shared_ptr<MXKAttributedStringPrimitives> attributedString() override;
  std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContext() override;
  std::shared_ptr<MXKApplicationPrimitives> application() override;
  std::shared_ptr<MXKDisplayPrimitives> display() override;
  std::shared_ptr<MXKViewControllerPrimitives> viewController() override;
  std::shared_ptr<MXKCollectionViewPrimitives> collectionView() override;

 private:
  // Null until the accessor of the same family first runs; callers may keep the object alive
  // beyond this one.
  std::shared_ptr<MXKColorPrimitives> color_;
  std::shared_ptr<MXKFontPrimitives> font_;
  std::shared_ptr<MXKImagePrimitives> image_;
  std::shared_ptr<MXKWorkspaceUIPrimitives> workspaceUI_;
  std::shared_ptr<MXKAttributedStringPrimitives> attributedString_;
  std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContext_;
  std::shared_ptr<MXKApplicationPrimitives> application_;
  std::shared_ptr<MXKDisplayPrimitives> display_;
  std::shared_ptr<MXKViewControllerPrimitives> viewController_;
  std::shared_ptr<MXKCollectionViewPrimitives> collectionView_;
};
