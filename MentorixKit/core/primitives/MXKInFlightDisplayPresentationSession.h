#pragma once
// Content being presented on a display until the session is invalidated.
// Observable under "invalidated": an implementation announces the change
// when the presentation ends for any reason (invalidate, or the display
// services ending it).

#include "platform/foundation/PFObservable.h"

class MXKInFlightDisplayPresentationSession : public PFObservable {
 public:
  ~MXKInFlightDisplayPresentationSession() override = default;
  virtual void invalidate() = 0;
  virtual bool isInvalidated() = 0;
};
