/*
 * Groups the interface services behind one object, which MXKPrimitives::UI() hands out. Callers
 * pick a family here and then call that family's own interface, whose header they must include
 * because the types are just declared in this one. MXKNoOpUIPrimitives implements the whole set
 * with do-nothing objects.
 */
#pragma once
// The user-interface primitives: one object per family.

#include <memory>

class MXKColorPrimitives;
class MXKFontPrimitives;
class MXKImagePrimitives;
class MXKWorkspaceUIPrimitives;
class MXKAttributedStringPrimitives;
class MXKGraphicsContextPrimitives;
class MXKApplicationPrimitives;
class MXKDisplayPrimitives;
class MXKViewControllerPrimitives;
class MXKCollectionViewPrimitives;

class MXKUIPrimitives {
 public:
  virtual ~MXKUIPrimitives() = default;
  virtual std::shared_ptr<MXKColorPrimitives> color() = 0;
  virtual std::shared_ptr<MXKFontPrimitives> font() = 0;
  // Used to turn stored PNG data back into images; mxk_decodeImageForKey accepts null here and
  // then yields no image.
  virtual std::shared_ptr<MXKImagePrimitives> image() = 0;
  virtual std::shared_ptr<MXKWorkspaceUIPrimitives> workspaceUI() = 0;
  virtual std::shared_ptr<MXKAttributedStringPrimitives> attributedString() = 0;
  virtual std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContext() = 0;
  virtual std::shared_ptr<MXKApplicationPrimitives> application() = 0;
  virtual std::shared_ptr<MXKDisplayPrimitives> display() = 0;
  virtual std::shared_ptr<MXKViewControllerPrimitives> viewController() = 0;
  virtual std::shared_ptr<MXKCollectionViewPrimitives> collectionView() = 0;
};
