/*
 * Groups the factories for fonts, images, displays and the other interface families behind one
 * object, so a caller needs a single reference to reach them all. Each accessor answers a shared
 * pointer that may be null, as MXKNoOpUIPrimitives shows, so the caller must check it before use.
 */
#pragma once
// The user-interface primitives: one object per family.

#include <memory>
#include "MentorixKit/core/MXKApplicationPrimitives.h"
#include "MentorixKit/core/MXKAttributedStringPrimitives.h"
#include "MentorixKit/core/MXKCollectionViewPrimitives.h"
#include "MentorixKit/core/MXKColorPrimitives.h"
#include "MentorixKit/core/MXKDisplayPrimitives.h"
#include "MentorixKit/core/MXKFontPrimitives.h"
#include "MentorixKit/core/MXKGraphicsContextPrimitives.h"
#include "MentorixKit/core/MXKImagePrimitives.h"
#include "MentorixKit/core/MXKViewControllerPrimitives.h"
#include "MentorixKit/core/MXKWorkspaceUIPrimitives.h"

class MXKUIPrimitives {
 public:
  // Virtual, so deleting an implementation through a pointer to this interface also runs the
  // implementation's own destructor.
  virtual ~MXKUIPrimitives() = default;
  virtual std::shared_ptr<MXKColorPrimitives> color() = 0;
  virtual std::shared_ptr<MXKFontPrimitives> font() = 0;
  virtual std::shared_ptr<MXKImagePrimitives> image() = 0;
  virtual std::shared_ptr<MXKWorkspaceUIPrimitives> workspaceUI() = 0;
  virtual std::shared_ptr<MXKAttributedStringPrimitives> attributedString() = 0;
  virtual std::shared_ptr<MXKGraphicsContextPrimitives> graphicsContext() = 0;
  virtual std::shared_ptr<MXKApplicationPrimitives> application() = 0;
  virtual std::shared_ptr<MXKDisplayPrimitives> display() = 0;
  virtual std::shared_ptr<MXKViewControllerPrimitives> viewController() = 0;
  virtual std::shared_ptr<MXKCollectionViewPrimitives> collectionView() = 0;
};
