#include "app/LSAClassWindowPresenter.h"

#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteNavigateActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "MentorixKit/client/MXKClassSessionController.h"

void LSAClassWindowPresenter::classSessionDidSelectLock(Window& window) {
  auto action = std::make_shared<LVMConcreteLockActionViewModel>(window.course(), window.classMembersForCurrentSelection(),
                                                                 teacherName, window.classSessionController());
  sheet = window.progressViewModelForActionViewModel(*action);
}

void LSAClassWindowPresenter::classSessionDidSelectUnlock(Window& window) {
  auto action = std::make_shared<LVMConcreteUnlockActionViewModel>(window.course(), window.classMembersForCurrentSelection());
  sheet = window.progressViewModelForActionViewModel(*action);
}

void LSAClassWindowPresenter::classSessionDidSelectNavigate(Window& window) {
  navigate = LVMConcreteNavigateActionViewModel::make(window.course(), window.classMembersForCurrentSelection(),
                                                      window.navigationItemViewModelProvider(),
                                                      window.classSessionController());
}

void LSAClassWindowPresenter::performNavigate(Window& window) {
  if (navigate && navigate->isFinishButtonEnabled()) sheet = window.progressViewModelForActionViewModel(*navigate);
}

void LSAClassWindowPresenter::classSessionDidEndClass(Window& window) {
  bool unread = false;
  window.endClassWithHandlerHasUnreadLinks([&window] { window.stopAdvertisingClass(); }, &unread);
  askedAboutUnreadLinks = unread;
}

void LSAClassWindowPresenter::endClassLeavingUnreadLinks(Window& window) {
  askedAboutUnreadLinks = false;
  window.stopAdvertisingClass();
}

void LSAClassWindowPresenter::classSessionViewModelWantsPresentErrorAlert(Window&,
                                                                          const std::shared_ptr<LVMErrorAlertViewModel>& alert) {
  errorAlerts.push_back(alert);
}

void LSAClassWindowPresenter::classSessionViewModelEncounteredError(Window&,
                                                                    const std::shared_ptr<LVMErrorAlertViewModel>& alert) {
  errorAlerts.push_back(alert);
}
