#pragma once
// The user-defaults primitives over a platform user-defaults store.

#include <memory>

#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "platform/foundation/PFObject.h"

class PFUserDefaults;

class MXKConcreteUserDefaultsPrimitives : public PFObject, public MXKUserDefaultsPrimitives {
 public:
  // Over the process's standard store.
  MXKConcreteUserDefaultsPrimitives();
  explicit MXKConcreteUserDefaultsPrimitives(std::shared_ptr<PFUserDefaults> defaults);

  const std::shared_ptr<PFUserDefaults>& defaults() const { return defaults_; }

  PFValue objectForKey(std::string_view key) override;
  // A value the store cannot keep (not a property-list value) or a failed
  // write is logged; the caller hears nothing.
  void setObjectForKey(const PFValue& object, std::string_view key) override;
  void registerDefaults(const PFValue::Dictionary& defaults) override;

 private:
  std::shared_ptr<PFUserDefaults> defaults_;
};
