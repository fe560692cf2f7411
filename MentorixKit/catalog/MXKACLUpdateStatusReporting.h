#pragma once
// Whether access-list updates are in progress; "updatingACL" is observable
// and changes only on the main thread.

#include "platform/foundation/PFObservable.h"

inline constexpr const char* MXKUpdatingACLKey = "updatingACL";

class MXKACLUpdateStatusReporting : public PFObservable {
 public:
  virtual bool isUpdatingACL() const = 0;
};
