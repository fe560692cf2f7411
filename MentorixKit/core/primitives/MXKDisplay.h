/*
 * Abstract view of one display: its identity and state are read by asking, with no change callback
 * here, while presenting content yields a session object through which that presentation is ended
 * or watched.
 */
#pragma once
// A display attached to the teacher's computer.

#include <memory>
#include <string>

#include "platform/foundation/PFGeometry.h"

class MXKInFlightDisplayPresentationSession;
class MXKViewController;

class MXKDisplay {
 public:
  virtual ~MXKDisplay() = default;
  virtual std::shared_ptr<MXKInFlightDisplayPresentationSession> sessionToPresentContent(
      const std::shared_ptr<MXKViewController>& content) = 0;
  virtual void endMirroring() = 0;
  virtual std::string identifier() = 0;
  virtual std::string title() = 0;
  virtual PFRect frame() = 0;
  virtual bool isConnected() = 0;
  virtual bool isMirroring() = 0;
  virtual bool isBeamcasting() = 0;
  virtual bool isMainDisplay() = 0;
  virtual bool containsMainAppWindow() = 0;
};
