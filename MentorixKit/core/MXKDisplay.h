/*
 * Abstract display that can be asked for its state and used to present content.
 */
#pragma once
// A display attached to the computer.

#include <memory>
#include <string>
#include "MentorixKit/core/MXKInFlightDisplayPresentationSession.h"
#include "MentorixKit/core/MXKViewController.h"
#include "platform/foundation/PFGeometry.h"

class MXKDisplay {
 public:
  virtual ~MXKDisplay() = default;
  // Presenting is tracked by the returned session object, not by the display.
  virtual std::shared_ptr<MXKInFlightDisplayPresentationSession> sessionToPresentContent(
      const std::shared_ptr<MXKViewController>& content) = 0;
  // Ending mirroring is separate from any presentation session; isMirroring() reports the state.
  virtual void endMirroring() = 0;
  virtual std::string identifier() const = 0;
  virtual std::string title() const = 0;
  virtual PFRect frame() const = 0;
  virtual bool isConnected() const = 0;
  virtual bool isMirroring() const = 0;
  virtual bool isBeamcasting() const = 0;
  virtual bool isMainDisplay() const = 0;
  virtual bool containsMainAppWindow() const = 0;
};
