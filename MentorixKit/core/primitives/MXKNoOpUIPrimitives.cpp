/*
 * Creates the do-nothing family objects lazily. Each accessor passes its own member slot to
 * made(), which fills an empty slot and leaves a filled one alone, so repeated calls on one
 * MXKNoOpUIPrimitives answer the same object. The concrete family headers are included here
 * because make_shared needs complete types, while the class's own header gets by with forward
 * declarations. There is no lock, so the first read of a family must not run on two threads at
 * once.
 */
#include "MentorixKit/core/primitives/MXKNoOpUIPrimitives.h"

#include "MentorixKit/core/primitives/MXKNoOpColorPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpFontPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpImagePrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpWorkspaceUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpAttributedStringPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpGraphicsContextPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpApplicationPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpDisplayPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpViewControllerPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpCollectionViewPrimitives.h"

namespace {
// The caller names `Made` and the compiler deduces `Slot` from the member, so the object is built
// as the concrete class but kept as a pointer to its interface. The result refers to the slot
// itself; the accessors return a copy of it and so share ownership with their callers.
template <class Made, class Slot>
const std::shared_ptr<Slot>& made(std::shared_ptr<Slot>& slot) {
  if (!slot) slot = std::make_shared<Made>();
  return slot;
}
}  // namespace

std::shared_ptr<MXKColorPrimitives> MXKNoOpUIPrimitives::color() { return made<MXKNoOpColorPrimitives>(color_); }
std::shared_ptr<MXKFontPrimitives> MXKNoOpUIPrimitives::font() { return made<MXKNoOpFontPrimitives>(font_); }
std::shared_ptr<MXKImagePrimitives> MXKNoOpUIPrimitives::image() { return made<MXKNoOpImagePrimitives>(image_); }
std::shared_ptr<MXKWorkspaceUIPrimitives> MXKNoOpUIPrimitives::workspaceUI() { return made<MXKNoOpWorkspaceUIPrimitives>(workspaceUI_); }
std::shared_ptr<MXKAttributedStringPrimitives> MXKNoOpUIPrimitives::attributedString() { return made<MXKNoOpAttributedStringPrimitives>(attributedString_); }
std::shared_ptr<MXKGraphicsContextPrimitives> MXKNoOpUIPrimitives::graphicsContext() { return made<MXKNoOpGraphicsContextPrimitives>(graphicsContext_); }
std::shared_ptr<MXKApplicationPrimitives> MXKNoOpUIPrimitives::application() { return made<MXKNoOpApplicationPrimitives>(application_); }
std::shared_ptr<MXKDisplayPrimitives> MXKNoOpUIPrimitives::display() { return made<MXKNoOpDisplayPrimitives>(display_); }
std::shared_ptr<MXKViewControllerPrimitives> MXKNoOpUIPrimitives::viewController() { return made<MXKNoOpViewControllerPrimitives>(viewController_); }
std::shared_ptr<MXKCollectionViewPrimitives> MXKNoOpUIPrimitives::collectionView() { return made<MXKNoOpCollectionViewPrimitives>(collectionView_); }
