/*
 * Declares two callback interfaces between a class-session view model and its app: one for things
 * to present or perform, one for errors. Toolbar and grid events reach the view model, which
 * handles some itself and passes others on as one of these calls. The calls return nothing, so an
 * app answers by calling back into the view model it was handed.
 */
#pragma once
// What the class-session view model asks of the teacher app: present the
// command the teacher chose (the app builds its action view model and runs
// it through progressViewModelForActionViewModel), show alerts and prompts,
// and run share operations; and where its errors go. Every message passes
// the view model first; the app implements those it shows (the others do
// nothing).

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarViewModel.h"

// Forward declarations are enough here because these types appear only as references or inside
// shared_ptr. The toolbar header is included in full because Items is a nested type of its class,
// which cannot be declared ahead on its own.
class KXTOperation;
class LVMConcreteUserDirectoryViewModel;
class LVMClassMemberViewModel;
class LVMConcreteClassSessionViewModel;
class LVMConcreteInviteStudentsActionViewModelProvider;
class LVMConcreteTextFieldAlertViewModel;
class LVMDestructiveAlertViewModel;
class LVMErrorAlertViewModel;
class MXKClassMember;
class MXKStudentGroup;

// The empty bodies let an implementer override just some of the messages. The price is that an
// override whose signature differs slightly compiles as a new method and is not called, so mark
// overrides with the override keyword.
class LVMClassSessionViewModelPresentingDelegate {
 public:
  using ViewModel = LVMConcreteClassSessionViewModel;
  virtual ~LVMClassSessionViewModelPresentingDelegate() = default;
  // The classSessionDidSelect messages carry no members or settings, just the view model, so the
  // app has to read the current selection from it.
  virtual void classSessionDidSelectHide(ViewModel&) {}
  virtual void classSessionDidSelectOpen(ViewModel&) {}
  virtual void classSessionDidSelectNavigate(ViewModel&) {}
  virtual void classSessionDidSelectLock(ViewModel&) {}
  virtual void classSessionDidSelectUnlock(ViewModel&) {}
  virtual void classSessionDidSelectMute(ViewModel&) {}
  virtual void classSessionDidSelectAssign(ViewModel&) {}
  virtual void classSessionDidSelectUnassign(ViewModel&) {}
  virtual void classSessionDidSelectLogout(ViewModel&) {}
  virtual void classSessionDidSelectInviteStudents(ViewModel&) {}
  virtual void classSessionDidSelectAddStudents(ViewModel&) {}
  virtual void classSessionDidSelectConnect(ViewModel&) {}
  virtual void classSessionDidSelectResetPassword(ViewModel&) {}
  virtual void classSessionDidSelectBeamcast(ViewModel&) {}
  virtual void classSessionDidSelectViewScreen(ViewModel&) {}
  virtual void classSessionDidSelectSharing(ViewModel&) {}
  // Sent from endClassSession, when the class is marked as ended but its flame is not yet put out;
  // that follows in stopAdvertisingClass.
  virtual void classSessionDidEndClass(ViewModel&) {}
  virtual void classSessionWantsPresentActionsMenuWithButtons(ViewModel&, const LVMNavigationToolbarViewModel::Items&) {}
  virtual void classSessionViewModelWantsDisplaySidebar(ViewModel&) {}
  virtual void classSessionViewModelWantsDismissSidebar(ViewModel&) {}
  virtual void classSessionViewModelWantsPresentDestructiveAlert(ViewModel&,
                                                                 const std::shared_ptr<LVMDestructiveAlertViewModel>&) {}
  virtual void classSessionViewModelWantsPresentErrorAlert(ViewModel&, const std::shared_ptr<LVMErrorAlertViewModel>&) {}
  virtual void classSessionViewModelWantsPresentTextPromptAlert(ViewModel&,
                                                                const std::shared_ptr<LVMConcreteTextFieldAlertViewModel>&) {}
  // The class's invite sheet provider (the whiteboard's).
  virtual void classSessionViewModelWantsPresentInviteStudentsViewModelProvider(
      ViewModel&, const std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider>&) {}
  // The directory view model is null when the view model has no add-students provider, as for a
  // course whose studentAddType is not 2.
  virtual void classSessionViewModelWantsPresentAddStudentsViewModel(ViewModel&, const std::shared_ptr<LVMConcreteUserDirectoryViewModel>&) {}
  virtual void classSessionViewModelWantsPresentDetailViewForClassMember(ViewModel&,
                                                                         const std::shared_ptr<LVMClassMemberViewModel>&) {}
  virtual void classSessionViewModelWantsPerformShareOperationOnGroup(ViewModel&, const std::shared_ptr<KXTOperation>&,
                                                                      const std::shared_ptr<MXKStudentGroup>&) {}
  virtual void classSessionViewModelWantsPerformShareOperationOnClassMember(ViewModel&, const std::shared_ptr<KXTOperation>&,
                                                                            const std::shared_ptr<MXKClassMember>&) {}
};

// Unlike the presenting delegate, this one has a pure virtual method, so an implementer has to
// decide what happens to an error.
class LVMClassSessionViewModelErrorDelegate {
 public:
  virtual ~LVMClassSessionViewModelErrorDelegate() = default;
  virtual void classSessionViewModelEncounteredError(LVMConcreteClassSessionViewModel&,
                                                     const std::shared_ptr<LVMErrorAlertViewModel>& alert) = 0;
};
