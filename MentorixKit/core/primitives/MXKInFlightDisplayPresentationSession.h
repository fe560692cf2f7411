#pragma once
// Content being presented on a display until the session is invalidated.

class MXKInFlightDisplayPresentationSession {
 public:
  virtual ~MXKInFlightDisplayPresentationSession() = default;
  virtual void invalidate() = 0;
  virtual bool isInvalidated() = 0;
};
