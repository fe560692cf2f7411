#pragma once
// Content being presented on a display.

class MXKInFlightDisplayPresentationSession {
 public:
  virtual ~MXKInFlightDisplayPresentationSession() = default;
  virtual void invalidate() = 0;
  virtual bool isInvalidated() const = 0;
};
