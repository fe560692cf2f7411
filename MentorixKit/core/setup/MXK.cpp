/*
 * Holds the two process-wide objects behind MXK in function-local statics, which start null and
 * are filled by setUpWithPrimitives. P() and WB() assert that their object is there, whereas
 * isSetUp() just tests and can be called at any time.
 */
#include "MentorixKit/core/setup/MXK.h"

#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXKWhiteboard.h"
#include "platform/foundation/PFAssert.h"

namespace {
// A static inside a function is made on first call, so use during another file's static
// initialization still finds it constructed.
std::shared_ptr<MXKPrimitives>& installedPrimitives() {
  static std::shared_ptr<MXKPrimitives> primitives;
  return primitives;
}
std::shared_ptr<MXKWhiteboard>& installedWhiteboard() {
  static std::shared_ptr<MXKWhiteboard> whiteboard;
  return whiteboard;
}
}  // namespace

void MXK::setUpWithPrimitives(std::shared_ptr<MXKPrimitives> primitives) {
  installedPrimitives() = std::move(primitives);
  // A fresh whiteboard drops services built under the earlier primitives; code still holding the
  // old pointer keeps the old whiteboard alive.
  installedWhiteboard() = std::make_shared<MXKWhiteboard>();
}

std::shared_ptr<MXKPrimitives> MXK::P() {
  const auto& primitives = installedPrimitives();
  PF_ASSERT(primitives != nullptr,
            "The primitives have not been set up yet. You must call setUpWithPrimitives: before accessing the "
            "primitives for the first time.");
  return primitives;
}

std::shared_ptr<MXKWhiteboard> MXK::WB() {
  const auto& whiteboard = installedWhiteboard();
  PF_ASSERT(whiteboard != nullptr,
            "The whiteboard has not been set up yet. You must call setUpWithPrimitives: before accessing the "
            "whiteboard for the first time.");
  return whiteboard;
}

// Setting up with null primitives still makes a whiteboard, so both are tested and the answer is
// then false.
bool MXK::isSetUp() { return installedPrimitives() != nullptr && installedWhiteboard() != nullptr; }
