/*
 * Wraps toolkit view controllers as MXKViewController and unwraps them again. Equality, hash and
 * description all defer to the wrapped controller, so two wrappers made separately around the same
 * controller can stand for each other.
 */
#include "desktop_glue/LDGMentorixKitViewController.h"

#include <typeinfo>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

bool LDGMentorixKitViewController::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Both sides are checked, so a subclass never equals a plain wrapper, whichever of them is
  // asked.
  if (typeid(other) != typeid(LDGMentorixKitViewController) || typeid(*this) != typeid(LDGMentorixKitViewController))
    return false;
  const auto& theirs = static_cast<const LDGMentorixKitViewController&>(other).underlying_;
  // Past this line both controllers exist and can be dereferenced.
  if (!underlying_ || !theirs) return !underlying_ && !theirs;
  return underlying_->isEqual(*theirs);
}

// Follows isEqual: equal wrappers must hash alike, and two empty ones both give 0.
std::size_t LDGMentorixKitViewController::hash() const { return underlying_ ? underlying_->hash() : 0; }

std::string LDGMentorixKitViewController::description() const {
  const std::string value = underlying_ ? underlying_->description() : std::string("(null)");
  return PFFormat("<%@: %@>", className(), PFFormat("%@=%@", std::string("underlyingViewController"), value));
}

std::shared_ptr<MXKViewController> MXKViewControllerFromNSViewController(
    const std::shared_ptr<DFViewController>& viewController) {
  if (!viewController) return nullptr;
  return std::make_shared<LDGMentorixKitViewController>(viewController);
}

std::shared_ptr<DFViewController> NSViewControllerFromMXKViewController(
    const std::shared_ptr<MXKViewController>& viewController) {
  if (!viewController) return nullptr;
  auto wrapper = std::dynamic_pointer_cast<LDGMentorixKitViewController>(viewController);
  if (!wrapper) {
    // Applied to a reference, typeid gives the object's actual class, which the message then
    // names.
    const MXKViewController& given = *viewController;
    PF_ASSERT(false, "View controller is of unexpected class %@.", PFDemangle(typeid(given).name()));
  }
  return wrapper->underlyingViewController();
}
