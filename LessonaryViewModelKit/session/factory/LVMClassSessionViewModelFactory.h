#pragma once
// The one way the app starts a class on screen. It makes (or hands back from
// escrow) a course's class-session view model, keeps at most one live
// whiteboard per course (weakly: a whiteboard goes with its last holder),
// and owns the lifecycle queue (width 1) that every whiteboard, and so every
// flame, shares: one class is cleared in the daemon before the next is set.
// Before a start the caller asks isClassStarting() (a start is refused while
// one is) and alertToSwitchToCourse() (another class is active: confirming
// runs prepareToStartCourse() and then the start). One per registry
// (LVM::WB()->classSessionViewModelFactory()). Main thread.

#include <map>
#include <vector>
#include <memory>

#include "LessonaryViewModelKit/foundation/session/LVMClassSessionStarting.h"
#include "LessonaryViewModelKit/session/progress/LVMActionProgressMaking.h"
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarAgendaPanel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMLiveAgenda.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFObject.h"

class LVMClassSessionViewModel;
class LVMClassSessionWhiteboard;
class LVMSwitchActiveClassAlertViewModel;
class LVMSystemMenuViewModel;
class PFOperationQueue;

class LVMClassSessionViewModelFactory : public PFObject, public LVMClassSessionStarting {
 public:
  LVMClassSessionViewModelFactory();
  std::string className() const override { return "LVMClassSessionViewModelFactory"; }

  std::shared_ptr<LVMClassSessionViewModel> makeClassSessionViewModelFor(
      const FWFControlGroupIdentifierRef& courseIdentifier) override;
  // Kept for the next make call of its course, in place of an earlier one.
  void escrowClassSessionViewModel(std::shared_ptr<LVMClassSessionViewModel> viewModel);
  void extinguishFlameFor(const FWFControlGroupIdentifierRef& courseIdentifier) override;
  // No course active in the daemon, and some live whiteboard's flame lit.
  bool isClassStarting() override;
  // The switch alert when another course is active; none for the active
  // course itself, without an active course, or for a course the courses
  // list does not know.
  std::shared_ptr<LVMSwitchActiveClassAlertViewModel> alertToSwitchToCourseWith(
      const FWFControlGroupIdentifierRef& courseIdentifier);
  // The same alert as the older layer's two-button alert.
  std::shared_ptr<LVMAlertViewModel> switchAlertForCourse(const FWFControlGroupIdentifierRef& courseIdentifier) override;
  // Puts every flame out when another course is active.
  void prepareToStartCourseWith(const FWFControlGroupIdentifierRef& courseIdentifier) override;

  const std::shared_ptr<PFOperationQueue>& classSessionLifecycleSerialQueue() const {
    return classSessionLifecycleSerialQueue_;
  }
  // Handed to every whiteboard made after it is set: how a class's live
  // agenda is made.
  void setLiveAgendaMaker(LVMLiveAgenda::Maker maker) { liveAgendaMaker_ = std::move(maker); }
  // Handed to every class-session view model made after it is set: the
  // sidebar's agenda panel, and the progress sheets of actions that bring
  // their own operation (tried in the order added).
  void setSidebarAgendaPanelMaker(LVMClassSessionSidebarAgendaPanel::Maker maker) {
    sidebarAgendaPanelMaker_ = std::move(maker);
  }
  void addActionProgressMaker(LVMActionProgressMaker maker) { actionProgressMakers_.push_back(std::move(maker)); }
  // The app's menu bar, which the windows' toolbars answer.
  void setSystemMenuViewModel(std::shared_ptr<LVMSystemMenuViewModel> menu) { systemMenuViewModel_ = std::move(menu); }

 private:
  struct IdentifierLess {
    bool operator()(const FWFControlGroupIdentifierRef& a, const FWFControlGroupIdentifierRef& b) const;
  };
  std::shared_ptr<LVMClassSessionWhiteboard> whiteboardFor(const FWFControlGroupIdentifierRef& courseIdentifier);
  std::shared_ptr<LVMClassSessionWhiteboard> liveWhiteboardFor(const FWFControlGroupIdentifierRef& courseIdentifier);
  void extinguishAllFlames();

  std::map<FWFControlGroupIdentifierRef, std::shared_ptr<LVMClassSessionViewModel>, IdentifierLess>
      escrowedClassSessionViewModelsByCourseIdentifier_;
  std::map<FWFControlGroupIdentifierRef, std::weak_ptr<LVMClassSessionWhiteboard>, IdentifierLess>
      whiteboardsByCourseIdentifier_;
  std::shared_ptr<PFOperationQueue> classSessionLifecycleSerialQueue_;
  LVMLiveAgenda::Maker liveAgendaMaker_;
  LVMClassSessionSidebarAgendaPanel::Maker sidebarAgendaPanelMaker_;
  std::vector<LVMActionProgressMaker> actionProgressMakers_;
  std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel_;
};
