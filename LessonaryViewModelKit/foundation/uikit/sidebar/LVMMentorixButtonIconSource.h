#pragma once
// What the toolbars of this module read of the teacher button, whose model
// (LVMMentorixButtonViewModel) the classes module makes and adopts this
// with: its icon, announced under "icon" by key-value observation. Absent
// until the first icon is worked out.

#include <memory>

#include "platform/foundation/PFObservable.h"

class MXKImage;

inline constexpr const char* LVMMentorixButtonIconKey = "icon";

class LVMMentorixButtonIconSource : public PFObservable {
 public:
  virtual std::shared_ptr<MXKImage> icon() const = 0;
};
