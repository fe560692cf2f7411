#pragma once
// What the toolbars of this module read of the teacher button, whose model
// (LVMMentorixButtonViewModel) the classes module makes and adopts this
// with: its icon, announced under "icon" by key-value observation. Absent
// until the first icon is worked out.

#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObservable.h"

class MXKImage;

inline constexpr const char* LVMMentorixButtonIconKey = "icon";

class LVMMentorixButtonIconSource : public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual std::shared_ptr<MXKImage> icon() const = 0;
};
