#pragma once
// The daemon's handler of a browse for share targets: while it runs it
// posts the running class's targets (each teacher-created group with a
// student on the local network, then the whole class) whenever they may
// have changed, and keeps the class's devices connected. It never ends by
// itself; cancel is its normal end (404).
//
// Targets carry pictures of students in their icons: a client that is not
// this computer's own user (the daemon's) gets them without icons.
// Main thread; cancel() from any thread.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFCancelable.h"

class LSKShareTarget;
class MXKConnectWithoutBeaconAssertion;
class MXKCourseCatalogController;
class MXKDeeplyComparableStudentGroup;
class MXKLessonaryManager;

inline constexpr const char* MXKBrowseForShareTargetsOperationWillFinishNotificationName =
    "MXKBrowseForShareTargetsOperationWillFinishNotificationName";

class MXKBrowseForShareTargetsOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKBrowseForShareTargetsOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  void setLessonaryManager(std::shared_ptr<MXKLessonaryManager> manager) { manager_ = std::move(manager); }

  // The targets now; empty without an active class or a student on the
  // local network.
  std::vector<std::shared_ptr<LSKShareTarget>> fetchAvailableShareTargets() const;
  // Students of the active class whose device is on the local network.
  std::set<std::string> locallyConnectedStudentIdentifiers() const;

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void activeCourseDidChange();
  bool updateGroups();
  void postTargetsDidChangeNotification();
  void cancelIfNeeded();
  bool clientIsOwnUser() const;

  std::shared_ptr<MXKLessonaryManager> manager_;
  std::shared_ptr<MXKCourseCatalogController> catalog_;
  bool observing_ = false;
  std::vector<PFCancelableRef> observations_;
  std::vector<std::shared_ptr<MXKDeeplyComparableStudentGroup>> deepGroups_;
  std::shared_ptr<MXKConnectWithoutBeaconAssertion> assertion_;
};
