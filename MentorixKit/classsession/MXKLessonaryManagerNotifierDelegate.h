#pragma once
// Turns the class session's changes into notifications: each is posted in
// the daemon process (name only) and to every client session of the task
// server that is not suppressing notifications. Main thread.

#include <memory>
#include <string>

#include "MentorixKit/classsession/MXKLessonaryManagerDelegate.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class KXTTaskServer;

class MXKLessonaryManagerNotifierDelegate : public PFObject, public MXKLessonaryManagerDelegate {
 public:
  explicit MXKLessonaryManagerNotifierDelegate(std::shared_ptr<KXTTaskServer> taskServer);

  // Seconds over which member and device changes are coalesced.
  double minimumNotificationInterval() const { return minimumNotificationInterval_; }
  void setMinimumNotificationInterval(double seconds) { minimumNotificationInterval_ = seconds; }

  void postNotificationWithNameUserInfo(const std::string& name, const PFValue::Dictionary& userInfo = {});

 private:
  std::shared_ptr<KXTTaskServer> taskServer_;
  double minimumNotificationInterval_ = 0;
};
