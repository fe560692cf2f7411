#pragma once
// The root view model of one running class, the object behind a class
// window. It owns the class's selection controller, member list, groups,
// member grid, collection state pipeline, toolbar, sidebar, shared-link
// counters and inbox; it routes every toolbar command to its own handlers
// or, for the teacher commands, to the app's presenting delegate, and
// builds the progress sheet of each action the app runs. It holds this
// window's claim on the course's flame from beginClassSession until the
// scene closes or the teacher leaves the class; the flame going out
// elsewhere invalidates the claim and asks the app to dismiss the window.
// Its observable keys are observableKeys() in the .cpp.
// The group, sharing and removal commands are in
// LVMConcreteClassSessionViewModelCommands.cpp. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMInboxViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelDelegates.h"
#include "LessonaryViewModelKit/session/flame/LVMClassSessionFlame.h"
#include "LessonaryViewModelKit/session/progress/LVMActionProgressMaking.h"
#include "LessonaryViewModelKit/session/sidebar/LVMClassSessionSidebarViewModel.h"
#include "LessonaryViewModelKit/session/toolbar/LVMClassSessionNavigationToolbarViewModel.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"
#include "platform/lessonarykit/LSKIndexedArrayProperty.h"

class LVMActionViewModel;
class LVMAlertViewModel;
class LVMAddStudentsViewModelProvider;
class LVMClassMemberSelectionController;
class LVMCollectionViewStatePipeline;
class LVMConcreteActionProgressViewModel;
class LVMConcreteClassSummaryViewModel;
class LVMClassSummaryViewModelDelegate;
class LVMConcreteGroupsViewModel;
class LVMConcreteInboxViewModel;
class LVMConcreteInboxViewModelProvider;
class LVMConcreteInviteStudentsActionViewModel;
class LVMConcreteNavigationItemViewModelProvider;
class LVMConcreteScreensViewModel;
class LVMConcreteSharedLinksViewModel;
class LVMConcreteStudentBeamcastRoutesViewModelProvider;
class LVMConcreteUnenrollAlertsViewModel;
class LVMSharedLinkAggregator;
class LVMShareTargetManager;
class MXKColor;
class LVMMentorixViewModel;
class MXKCourse;
class MXKCourseMascot;
class MXKMentorixDaemonProxy;
class MXKRequestPerformingProtocol;
class MXKStudentGroup;

class LVMConcreteClassSessionViewModel : public PFObject,
                                         public PFObservable,
                                         public LVMClassSessionViewModel,
                                         public LVMClassSessionNavigationToolbarViewModelDelegate,
                                         public LVMClassSessionSidebarViewModelDelegate,
                                         public LVMConcreteClassMemberGridViewModelDelegate,
                                         public LVMLoggingPrefixProviding,
                                         public LVMSystemMenuElementPerforming,
                                         public LVMSystemMenuElementTargetProviding {
 public:
  using MemberViewModelRef = std::shared_ptr<LVMConcreteClassMemberViewModel>;
  using MemberViewModels = std::vector<MemberViewModelRef>;
  // What the window is made with beyond its controller and whiteboard; the
  // factory fills it from the registry.
  struct Services {
    std::shared_ptr<MXKRequestPerformingProtocol> requestPerformer;  // the controller when none
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy;
    std::shared_ptr<LVMMentorixViewModel> mentorix;  // the teacher's, shared with the home
    std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel;
    // Tried in order before the plain progress sheet (casting, password reset).
    std::vector<LVMActionProgressMaker> progressMakers;
    LVMClassSessionSidebarAgendaPanel::Maker agendaPanelMaker;
  };

  static std::shared_ptr<LVMConcreteClassSessionViewModel> make(std::shared_ptr<MXKClassSessionController> controller,
                                                                std::shared_ptr<LVMClassSessionWhiteboard> whiteboard,
                                                                Services services);
  // Use make(): the construction observes and hands itself out as delegate.
  LVMConcreteClassSessionViewModel(std::shared_ptr<MXKClassSessionController> controller,
                                   std::shared_ptr<LVMClassSessionWhiteboard> whiteboard, Services services);
  ~LVMConcreteClassSessionViewModel() override;
  // Another window's view model of the same class: the same controller,
  // whiteboard and services, its own parts and no claim yet.
  std::shared_ptr<LVMConcreteClassSessionViewModel> copy() const;
  std::string className() const override { return "LVMConcreteClassSessionViewModel"; }

  // Lifecycle.
  void beginClassSession() override;
  void endClassSession() override;
  void popToClasses() override;
  void stopAdvertisingClass() override;
  void userClosedClassScene() override { stopAdvertisingClass(); }
  void openLiveAgendaDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document) override;
  void summonAgendaWindow() override;
  void summonScreenWindowForClassMember(const MXKClassMemberRef& member);
  void willShowExpirationAlert();
  void didDismissExpirationAlert();
  void updateWithIsCompact(bool compact);

  // Delegates and parts.
  std::shared_ptr<LVMClassSessionLifecycleDelegate> lifecycleDelegate() const override {
    return lifecycleDelegate_.lock();
  }
  void setLifecycleDelegate(std::weak_ptr<LVMClassSessionLifecycleDelegate> delegate) override {
    lifecycleDelegate_ = std::move(delegate);
  }
  std::shared_ptr<LVMClassSessionViewModelPresentingDelegate> presentingDelegate() const { return presentingDelegate_.lock(); }
  void setPresentingDelegate(std::weak_ptr<LVMClassSessionViewModelPresentingDelegate> delegate) {
    presentingDelegate_ = std::move(delegate);
  }
  std::shared_ptr<LVMClassSessionViewModelErrorDelegate> errorDelegate() const { return errorDelegate_.lock(); }
  void setErrorDelegate(std::weak_ptr<LVMClassSessionViewModelErrorDelegate> delegate) { errorDelegate_ = std::move(delegate); }
  const FWFControlGroupIdentifierRef& courseIdentifier() const override { return courseIdentifier_; }
  const std::shared_ptr<LVMMentorixViewModel>& mentorix() const { return services_.mentorix; }
  // For the sheets the app makes from the window's commands.
  const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy() const { return services_.daemonProxy; }
  const std::shared_ptr<MXKClassSessionController>& classSessionController() const override {
    return classSessionController_;
  }
  const std::shared_ptr<LVMClassSessionWhiteboard>& whiteboard() const override { return whiteboard_; }
  const std::shared_ptr<LVMClassSessionFlameClaim>& flameClaim() const { return flameClaim_; }
  bool userEndedClass() const { return userEndedClass_; }
  std::shared_ptr<MXKCourse> course() const;
  const std::shared_ptr<LVMClassMemberSelectionController>& selectionController() const { return selectionController_; }
  const std::shared_ptr<LVMConcreteGroupsViewModel>& groups() const { return groups_; }
  const std::shared_ptr<LVMConcreteClassMemberGridViewModel>& classMemberGridViewModel();
  const std::shared_ptr<LVMCollectionViewStatePipeline>& collectionViewStatePipeline();
  const std::shared_ptr<LVMClassSessionNavigationToolbarViewModel>& navigationToolbarViewModel();
  const std::shared_ptr<LVMClassSessionSidebarViewModel>& sidebarViewModel();
  const std::shared_ptr<LVMConcreteSharedLinksViewModel>& sharedLinksViewModel();
  const std::shared_ptr<LVMSharedLinkAggregator>& sharedLinkAggregator() const { return sharedLinkAggregator_; }
  const std::shared_ptr<LVMConcreteInboxViewModelProvider>& inboxViewModelProvider();
  const std::shared_ptr<LVMConcreteInboxViewModel>& inboxViewModel();
  // The Navigate picker's tree, new on every read (each opening of Navigate
  // lists what is there now): fresh bookmark, book and progress-context
  // sources, which start fetching at once, the class's members (the app
  // icons come from their devices) and the daemon proxy.
  std::shared_ptr<LVMConcreteNavigationItemViewModelProvider> navigationItemViewModelProvider() const;
  // The students' casting menus, one per student, made on first read.
  const std::shared_ptr<LVMConcreteStudentBeamcastRoutesViewModelProvider>& studentBeamcastRoutesViewModelProvider();
  // The class's background colour (the session properties'); none without a background.
  std::shared_ptr<MXKColor> backgroundColor() const;
  const std::shared_ptr<LVMShareTargetManager>& shareTargetManager() const { return shareTargetManager_; }
  const std::shared_ptr<LVMConcreteUnenrollAlertsViewModel>& unenrollAlertsViewModel() const { return unenrollAlerts_; }
  const std::shared_ptr<LVMAddStudentsViewModelProvider>& addStudentsViewModelProvider() const { return addStudents_; }

  // The course's values as last applied.
  const std::string& courseName() const { return courseName_; }
  std::string loggingPrefix() const override { return loggingPrefix_; }
  std::int64_t studentAddType() const { return studentAddType_; }
  bool isModifiable() const { return modifiable_; }
  // The current course's own flags (the copy above follows the course too).
  bool isModifiableCourse() const;
  bool doesAllowStudentExpiration() const;
  bool areSharedSlatexFeaturesSupported() const { return sharedSlatexFeaturesSupported_; }
  const std::shared_ptr<const MXKCourseMascot>& courseMascot() const { return courseMascot_; }
  bool displaysAddStudentsButton() const { return displaysAddStudentsButton_; }
  std::string addStudentsButtonTitle() const;
  std::string title() const;
  std::string selectedGroupName() const;
  bool shouldSkipClassSummary() const { return skipClassSummary_; }
  void setSkipClassSummary(bool skip) { skipClassSummary_ = skip; }

  // Members.
  const MemberViewModels& classMembers() const { return memberList_.array(); }
  std::set<MXKStudentDevicePairIdentifierRef> pairIdentifiers() const;
  std::set<std::string> existingGroupNames() const;
  // The selection controller's, which the stored display settings and the
  // toolbar's display buttons set.
  std::uint64_t displayMode() const;
  void setDisplayMode(std::uint64_t mode);
  void updateDisplayMode(std::uint64_t mode);

  // Commands.
  void selectAddStudentsButton();
  void inviteStudents();
  void addStudents();
  // A fresh invite sheet: the one shown before is cancelled first.
  std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> inviteStudentsViewModel();
  // The toolbar's Share item.
  const LVMClassSessionNavigationToolbarViewModel::ItemRef& sharingItem();
  std::shared_ptr<LVMConcreteScreensViewModel> screensViewModelWithSelectedClassMemberViewModel(
      const LVMClassMemberViewModelRef& viewModel);
  // The end-of-class summary, handed to the completion later (none when the
  // fetch failed or there is nothing to show); at once with none when the
  // summary is skipped (the completion may then be empty).
  using SummaryCompletion = std::function<void(const std::shared_ptr<LVMConcreteClassSummaryViewModel>& summary)>;
  void classSummaryViewModelWithDelegateCompletion(std::weak_ptr<LVMClassSummaryViewModelDelegate> delegate,
                                                   SummaryCompletion completion);
  // The sheet the app shows for an action it runs; it enqueues the work.
  std::shared_ptr<LVMConcreteActionProgressViewModel> progressViewModelForActionViewModel(LVMActionViewModel& action);

  // Selection and lookup.
  MemberViewModels selectedClassMembers() const;
  void setSelectedClassMembers(const MemberViewModels& viewModels);
  void setSelectedStudentDevicePairIdentifiers(const std::vector<MXKStudentDevicePairIdentifierRef>& identifiers);
  std::vector<MXKClassMemberRef> classMembersFromClassMemberViewModels(const MemberViewModels& viewModels) const;
  std::vector<MXKClassMemberRef> classMembersForStudentDevicePairIdentifiers(
      const std::vector<MXKStudentDevicePairIdentifierRef>& identifiers) const;
  MemberViewModelRef classMemberViewModelForStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifierRef& identifier) const;
  std::vector<MXKClassMemberRef> classMembersWithStudentIdentifier(const std::string& studentIdentifier) const;
  std::shared_ptr<MXKStudentGroup> groupWithIdentifier(const std::string& identifier) const;
  MemberViewModels sanitizedSelectedMembersWithIdentifiers(const std::set<std::string>& studentIdentifiers) const;
  std::vector<MXKClassMemberRef> classMembersForCurrentSelection() const;
  LVMConcreteGroupViewModelRef selectedGroupViewModel() const;
  // The groups list's selected group, whose members the grid shows.
  LVMConcreteGroupViewModelRef shownGroupViewModel() const;

  // Groups.
  void createNewGroup();
  void createNewGroupWithName(const std::string& name);
  void renameGroup(const LVMConcreteGroupViewModelRef& group);
  void beginEditingSelectedGroupWithCompletion(std::function<void(bool confirmed)> completion);
  void removeSelectedGroup();

  // Sharing and removal.
  void shareURLsToGroup(const std::vector<PFURL>& urls, const LVMConcreteGroupViewModelRef& group);
  void shareURLsToClassMember(const std::vector<PFURL>& urls, const MXKClassMemberRef& member);
  void presentErrorForShareURLs();
  void removeClassMembers(const MemberViewModels& viewModels);
  static std::shared_ptr<LVMErrorAlertViewModel> errrorAlertForFailingToDeleteClassMembersWithErrorMemberCount(
      const PFErrorRef& error, std::size_t memberCount);
  void stopBeamcastingClassMember(const MXKClassMemberRef& member);
  void deleteAllSharedLinks();
  // With no unread link the handler runs at once; with some it does not
  // (the app warns first). `hasUnreadLinks`, when given, says which.
  void endClassWithHandlerHasUnreadLinks(const std::function<void()>& handler, bool* hasUnreadLinks);

  // Toolbar.
  void classSessionNavigationToolbarViewModelDidSelectHide(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectOpen(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectNavigate(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectMute(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectSharing(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectLock(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectUnlock(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectScreensDisplayMode(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectStudentImagesDisplayMode(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectMoreWithActions(Toolbar&, const Items& actions) override;
  void classSessionNavigationToolbarViewModelDidSelectSidebar(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectConnect(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectDisconnect(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectAssign(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectUnassign(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectAddStudents(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectInviteStudents(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectLogout(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectRemove(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectEndClass(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectSelect(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectDone(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectCancel(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectResetPassword(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectBeamcast(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectStopBeamcast(Toolbar&) override;
  void classSessionNavigationToolbarViewModelDidSelectViewScreen(Toolbar&) override;

  // Sidebar.
  void classSessionSidebarViewModelWantsOpenLiveAgendaDocument(Sidebar&, const std::shared_ptr<LVMLiveAgendaDocument>&) override;
  void classSessionSidebarViewModelWantsShareURLsToGroup(Sidebar&, const std::vector<std::string>& urls,
                                                         const LVMConcreteGroupViewModelRef& group) override;
  void classSessionSidebarViewModelDidBeginEditingWithViewModel(Sidebar&) override;
  void classSessionSidebarViewModelDidBeginExecutingAgendaItem(Sidebar&) override;
  void classSessionSidebarViewModelDidEndEditingWithViewModel(Sidebar&) override;
  void classSessionSidebarViewModelWantsCancelEditingSelectedGroupWithViewModel(Sidebar&) override;
  void classSessionSidebarViewModelWantsCloseAgenda(Sidebar&) override;
  void classSessionSidebarViewModelWantsCreateNewGroupWithViewModel(Sidebar&) override;
  void classSessionSidebarViewModelWantsDismissSidebarWithViewModel(Sidebar&) override;
  void classSessionSidebarViewModelWantsEditGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef&) override;
  void classSessionSidebarViewModelWantsRenameGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef&) override;

  // Grid.
  void classMemberGridViewModelClassMemberWasPressed(LVMConcreteClassMemberGridViewModel&,
                                                     const LVMClassMemberViewModelRef& viewModel) override;
  void classMemberGridViewModelWantsSummonAgendaItemSheet(LVMConcreteClassMemberGridViewModel&) override;
  void classMemberGridViewModelWantsShareURLsToClassMember(LVMConcreteClassMemberGridViewModel&, const std::vector<PFURL>& urls,
                                                           const LVMClassMemberViewModelRef& viewModel) override;

  // Menu bar: the group commands here, the others the toolbar's.
  bool canPerformSystemMenuAction(const std::string& action) const override;
  void performSystemMenuAction(const std::string& action) override;
  std::shared_ptr<LVMSystemMenuElementPerforming> targetForSystemMenuAction(const std::string& action) override;

  // The keys a window binds to: what each is computed from (the course,
  // the selected group's name, the session's background colour).
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void start();
  void updateWithCourse(const std::shared_ptr<MXKCourse>& course);
  void updateWithClassMembers(const std::vector<MXKClassMemberRef>& members);
  // A member keeps its view model when its device leaves or comes back, so
  // its pair changes without the list changing: each listed member's pair is
  // followed as the outside source "@memberPairs".
  void followMemberPairs();
  void updateAddStudentsViewModelProvider();
  void updateDisplaysAddStudentsButton();
  void dismiss();
  void deleteSharedItemsOfEndingClass();
  void deleteClassMemberOperationDidFinish(const std::shared_ptr<KXTOperation>& operation, std::size_t memberCount);
  LVMConcreteGroupViewModelRef groupViewModelForClassMembers(const std::vector<MXKClassMemberRef>& members) const;
  void showTextPrompt(std::shared_ptr<LVMConcreteTextFieldAlertViewModel> prompt);
  void presentDestructiveAlert(std::shared_ptr<LVMAlertViewModel> alert, std::function<void()> action);
  template <class Call>
  void present(Call call);

  std::shared_ptr<MXKClassSessionController> classSessionController_;
  std::shared_ptr<LVMClassSessionWhiteboard> whiteboard_;
  Services services_;
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::weak_ptr<LVMClassSessionLifecycleDelegate> lifecycleDelegate_;
  std::weak_ptr<LVMClassSessionViewModelPresentingDelegate> presentingDelegate_;
  std::weak_ptr<LVMClassSessionViewModelErrorDelegate> errorDelegate_;
  std::shared_ptr<LVMClassSessionFlameClaim> flameClaim_;
  bool userEndedClass_ = false;
  bool modifiable_ = false;
  bool sharedSlatexFeaturesSupported_ = false;
  bool displaysAddStudentsButton_ = false;
  bool skipClassSummary_ = false;
  bool compact_ = false;
  bool shouldSuppressAgendaSheetSummon_ = false;
  std::string courseName_;
  std::string loggingPrefix_;
  std::int64_t studentAddType_ = 0;
  std::shared_ptr<const MXKCourseMascot> courseMascot_;

  LSKIndexedArrayProperty<MemberViewModelRef> memberList_{*this, "classMembers"};
  std::unique_ptr<LSKArrayDifferenceEngine<MemberViewModelRef, MXKClassMemberRef>> differenceEngine_;
  std::shared_ptr<LVMClassMemberSelectionController> selectionController_;
  std::shared_ptr<LVMSharedLinkAggregator> sharedLinkAggregator_;
  std::shared_ptr<LVMConcreteGroupsViewModel> groups_;
  std::shared_ptr<LVMShareTargetManager> shareTargetManager_;
  std::shared_ptr<LVMConcreteUnenrollAlertsViewModel> unenrollAlerts_;
  std::shared_ptr<LVMAddStudentsViewModelProvider> addStudents_;
  std::shared_ptr<LVMConcreteClassMemberGridViewModel> grid_;
  std::shared_ptr<LVMCollectionViewStatePipeline> pipeline_;
  std::shared_ptr<LVMClassSessionNavigationToolbarViewModel> toolbar_;
  std::shared_ptr<LVMClassSessionSidebarViewModel> sidebar_;
  std::shared_ptr<LVMConcreteSharedLinksViewModel> sharedLinksViewModel_;
  std::shared_ptr<LVMConcreteInboxViewModelProvider> inboxProvider_;
  std::shared_ptr<LVMConcreteStudentBeamcastRoutesViewModelProvider> studentBeamcastRoutesProvider_;
  std::vector<PFCancelableRef> observations_;
  std::vector<PFCancelableRef> memberPairObservations_;
  // Last: made once everything it follows exists, gone before it.
  LVMObservableKeys keys_{*this, observableKeys()};
};
