/*
 * Holds the current primitives and whiteboard in two static pointers that start null. setUpWith
 * fills both, and P and WB assert that this has happened before they hand out shared ownership, so
 * a caller's object outlives a later setUpWith.
 */
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"
#include "platform/foundation/PFAssert.h"

namespace {
// Function-local statics: made once, safely from any thread, on first touch.
std::shared_ptr<LVMPrimitives>& lvmInstalledPrimitives() {
  static std::shared_ptr<LVMPrimitives> primitives;
  return primitives;
}
std::shared_ptr<LVM::Whiteboard>& lvmInstalledWhiteboard() {
  static std::shared_ptr<LVM::Whiteboard> whiteboard;
  return whiteboard;
}
}  // namespace

void LVM::setUpWith(std::shared_ptr<LVMPrimitives> primitives) {
  PF_PARAMETER_ASSERT(primitives != nullptr);
  // Stored before the makers are registered, so P() already answers the new primitives during
  // registration.
  lvmInstalledPrimitives() = std::move(primitives);
  // The modules' makers are in place before anyone can read an entry.
  auto whiteboard = std::make_shared<Whiteboard>();
  lvm_registerWhiteboardMakersOfEveryModule(whiteboard->makers());
  // Installed last: until here WB() still answers the earlier registry, or asserts during the
  // first setup.
  lvmInstalledWhiteboard() = std::move(whiteboard);
}

std::shared_ptr<LVMPrimitives> LVM::P() {
  const auto& primitives = lvmInstalledPrimitives();
  PF_ASSERT(primitives != nullptr,
            "LVMGlobals: The primitives have not been set up yet. You must call LVM.setUp(with:) before accessing the "
            "primitives for the first time.");
  return primitives;
}

std::shared_ptr<LVM::Whiteboard> LVM::WB() {
  const auto& whiteboard = lvmInstalledWhiteboard();
  PF_ASSERT(whiteboard != nullptr,
            "LVMGlobals: The whiteboard has not been set up yet. You must call LVM.setUp(with:) before accessing the "
            "whiteboard for the first time.");
  return whiteboard;
}
