/*
 * Turns a class window's requests into action view models built from the window's course and
 * current selection. Lock and Unlock go straight to a progress view model, while Open and Navigate
 * only build a picker. Navigate needs a second step, performNavigate(), before anything runs. The
 * latest sheet and pickers are held in public members, each replaced by the next of its kind.
 */
#include "app/LSAClassWindowPresenter.h"

#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteNavigateActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMConcreteOpenAppActionViewModel.h"
#include "LessonaryViewModelKit/session/actions/LVMDeviceCommandActionViewModels.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "MentorixKit/client/MXKActionIdentifiers.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKClassSessionController.h"

namespace {

// The app tells the usage statistics of each command it performs.
void logPerformed(const char* identifier, LSAClassWindowPresenter::Window& window) {
  // Without a selection controller the command still runs, but nothing is logged.
  if (const auto& selection = window.selectionController())
    lvm_logDidPerformActionWithSelectionController(*MXKActionItem::itemWithIdentifier(identifier), *selection);
}

}  // namespace

void LSAClassWindowPresenter::classSessionDidSelectLock(Window& window) {
  // The selection is read at the moment of the request, so a later change of selection calls for a
  // new action.
  auto action = std::make_shared<LVMConcreteLockActionViewModel>(window.course(), window.classMembersForCurrentSelection(),
                                                                 teacherName, window.classSessionController());
  sheet = window.progressViewModelForActionViewModel(*action);
  logPerformed(MXKActionIdentifierLock, window);
}

void LSAClassWindowPresenter::classSessionDidSelectUnlock(Window& window) {
  auto action = std::make_shared<LVMConcreteUnlockActionViewModel>(window.course(), window.classMembersForCurrentSelection());
  sheet = window.progressViewModelForActionViewModel(*action);
  logPerformed(MXKActionIdentifierUnlock, window);
}

void LSAClassWindowPresenter::classSessionDidSelectOpen(Window& window) {
  // Choosing Open only prepares the picker, so no sheet is made and nothing is logged here.
  openApp = LVMConcreteOpenAppActionViewModel::make(window.course(), window.classMembersForCurrentSelection(),
                                                    window.selectionController(), window.daemonProxy());
}

void LSAClassWindowPresenter::classSessionDidSelectNavigate(Window& window) {
  navigate = LVMConcreteNavigateActionViewModel::make(window.course(), window.classMembersForCurrentSelection(),
                                                      window.navigationItemViewModelProvider(),
                                                      window.classSessionController());
}

void LSAClassWindowPresenter::performNavigate(Window& window) {
  // With no picker yet, or with its finish button disabled, this does nothing and the earlier
  // sheet stays. The picker is kept after a successful run, so calling again while the button is
  // enabled makes a new sheet and logs again.
  if (!navigate || !navigate->isFinishButtonEnabled()) return;
  sheet = window.progressViewModelForActionViewModel(*navigate);
  logPerformed(MXKActionIdentifierNavigate, window);
}

void LSAClassWindowPresenter::classSessionDidEndClass(Window& window) {
  bool unread = false;
  // The handler holds the window by reference, so it may run only while the window is alive. The
  // flag is copied right after the call returns, so only an answer written during the call counts,
  // and it starts as false.
  window.endClassWithHandlerHasUnreadLinks([&window] { window.stopAdvertisingClass(); }, &unread);
  askedAboutUnreadLinks = unread;
}

void LSAClassWindowPresenter::endClassLeavingUnreadLinks(Window& window) {
  // The question is settled before advertising stops, and the window is not asked about links
  // again.
  askedAboutUnreadLinks = false;
  window.stopAdvertisingClass();
}

void LSAClassWindowPresenter::classSessionViewModelWantsPresentErrorAlert(Window&,
                                                                          const std::shared_ptr<LVMErrorAlertViewModel>& alert) {
  errorAlerts.push_back(alert);
}

void LSAClassWindowPresenter::classSessionViewModelEncounteredError(Window&,
                                                                    const std::shared_ptr<LVMErrorAlertViewModel>& alert) {
  // Kept in the same list as the alerts the window asks to present, in order of arrival, so the
  // list does not tell which callback brought an alert.
  errorAlerts.push_back(alert);
}
