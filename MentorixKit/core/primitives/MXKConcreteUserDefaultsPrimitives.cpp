/*
 * Forwards reads, writes and registered defaults to one store fixed at construction, and turns a
 * failed write into a log line.
 */
#include "MentorixKit/core/primitives/MXKConcreteUserDefaultsPrimitives.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFUserDefaults.h"

MXKConcreteUserDefaultsPrimitives::MXKConcreteUserDefaultsPrimitives()
    : MXKConcreteUserDefaultsPrimitives(PFUserDefaults::standardUserDefaults()) {}

MXKConcreteUserDefaultsPrimitives::MXKConcreteUserDefaultsPrimitives(std::shared_ptr<PFUserDefaults> defaults)
    : defaults_(std::move(defaults)) {
  // Tests the member because the parameter has already been moved from and is empty here. The
  // methods below use the store without checking it, so it must not be null.
  PF_PARAMETER_ASSERT(defaults_ != nullptr);
}

PFValue MXKConcreteUserDefaultsPrimitives::objectForKey(std::string_view key) { return defaults_->objectForKey(key); }

void MXKConcreteUserDefaultsPrimitives::setObjectForKey(const PFValue& object, std::string_view key) {
  PFErrorRef error;
  // The store reports failure through its result and fills in the error; the log line names the
  // key and the error but not the value.
  if (!defaults_->setObjectForKey(object, key, &error)) {
    mxk_lessonaryGeneral().error("Failed to store user default %{public}@: %{public}@", key,
                                 PFVerboseDescription(error));
  }
}

void MXKConcreteUserDefaultsPrimitives::registerDefaults(const PFValue::Dictionary& defaults) {
  defaults_->registerDefaults(defaults);
}
