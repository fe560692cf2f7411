#pragma once
// One row of the open-app picker: an application installed on the selected
// students' devices.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/open_app/LVMTakeMeTooDestinationViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

class MXKApplication;
class MXKImage;

class LVMApplicationViewModel : public LVMTakeMeTooDestinationViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual std::string bundleIdentifier() const = 0;
  virtual std::string name() const = 0;
  virtual std::shared_ptr<MXKImage> icon() = 0;
  virtual std::shared_ptr<MXKImage> badgeIcon() = 0;
  virtual bool isWebClip() const = 0;
  virtual std::uint64_t platform() const = 0;
  virtual bool iconRequiresBorder() const = 0;
  virtual std::shared_ptr<MXKApplication> application() const = 0;
  // Equality as the picker finds rows again (firstIndexPathForApplication).
  virtual bool isEqualToRow(LVMApplicationViewModel& other) = 0;
  virtual std::size_t hash() = 0;
};
using LVMApplicationViewModelRef = std::shared_ptr<LVMApplicationViewModel>;
