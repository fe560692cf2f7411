#pragma once
// What the stand-in app does with a class window's requests: Lock and
// Unlock run through the window's progress sheet (kept in `sheet`); Open
// shows the picker of the selected devices' apps (kept in `openApp`);
// Navigate shows the picker of places (kept in `navigate`) over the
// window's tree, and the teacher's choice runs through the sheet as well;
// each command it performs is told to the usage statistics; End Class ends the class unless unread links are left (then the app would
// ask first, and `askedAboutUnreadLinks` says so), and the alerts of
// errors are kept. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelDelegates.h"

class LVMConcreteActionProgressViewModel;
class LVMConcreteClassSessionViewModel;
class LVMConcreteNavigateActionViewModel;
class LVMConcreteOpenAppActionViewModel;
class LVMErrorAlertViewModel;

class LSAClassWindowPresenter : public LVMClassSessionViewModelPresentingDelegate,
                                public LVMClassSessionViewModelErrorDelegate {
 public:
  using Window = LVMConcreteClassSessionViewModel;

  void classSessionDidSelectLock(Window& window) override;
  void classSessionDidSelectUnlock(Window& window) override;
  void classSessionDidSelectOpen(Window& window) override;
  void classSessionDidSelectNavigate(Window& window) override;
  // The teacher confirms the place picked in `navigate`.
  void performNavigate(Window& window);
  void classSessionDidEndClass(Window& window) override;
  // The teacher, asked about unread links, ends the class all the same.
  void endClassLeavingUnreadLinks(Window& window);
  void classSessionViewModelWantsPresentErrorAlert(Window&, const std::shared_ptr<LVMErrorAlertViewModel>& alert) override;
  void classSessionViewModelEncounteredError(Window&, const std::shared_ptr<LVMErrorAlertViewModel>& alert) override;

  // The name a lock shows on the devices.
  std::string teacherName = "Ms. Ada Quill";
  std::shared_ptr<LVMConcreteActionProgressViewModel> sheet;
  std::shared_ptr<LVMConcreteOpenAppActionViewModel> openApp;
  std::shared_ptr<LVMConcreteNavigateActionViewModel> navigate;
  bool askedAboutUnreadLinks = false;
  std::vector<std::shared_ptr<LVMErrorAlertViewModel>> errorAlerts;
};
