/*
 * Drives one class window: it ties a course's session controller and whiteboard to the grid,
 * sidebar, toolbar and inbox, and turns their events into local work or messages to the app. make
 * constructs the object, then start builds the selection controller, member list and groups before
 * subscribing to changes. Member changes run from the selection controller through the difference
 * engine into memberList_. Several parts are created on first read and kept. beginClassSession
 * takes the flame claim; stopAdvertisingClass returns it and, after endClassSession, ends the
 * class for good.
 */
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/catalog_inbox/books/LVMBooksProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/gradekit/LVMGradekitApplicationProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMBroviaBookmarkProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/navigate/LVMConcreteNavigationItemViewModelProvider.h"
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryViewModel.h"
#include "LessonaryViewModelKit/classes/roster/LVMAddStudentsViewModelProvider.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMAppNameBridge.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMShareTargetManager.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/actions/LVMActionViewModel.h"
#include "LessonaryViewModelKit/session/alerts/LVMConcreteUnenrollAlertsViewModel.h"
#include "LessonaryViewModelKit/session/casting/LVMBeamcastRouteViewModels.h"
#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"
#include "LessonaryViewModelKit/session/pipeline/LVMCollectionViewStatePipeline.h"
#include "LessonaryViewModelKit/session/progress/LVMConcreteActionProgressViewModel.h"
#include "LessonaryViewModelKit/session/screens/LVMConcreteScreensViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteInboxViewModelProvider.h"
#include "LessonaryViewModelKit/session/shared_links/LVMConcreteSharedLinksViewModel.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionProperties.h"
#include "LessonaryViewModelKit/session/whiteboard/LVMClassSessionWhiteboard.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/client/MXKClassMembersController.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKSharedLinksController.h"
#include "MentorixKit/client/MXKUnassignUserRequest.h"
#include "MentorixKit/core/primitives/MXKColor.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"

LVM_LOCALIZED_TABLE("Localizable", {{"Add Students", "Add Students"}, {"Invite Students", "Invite Students"}});

// Construction takes two steps because start hands out shared and weak references to the object,
// and those do not exist until make_shared has finished. An object built without start has no
// selection controller, groups or member engine, so create it through here.
std::shared_ptr<LVMConcreteClassSessionViewModel> LVMConcreteClassSessionViewModel::make(
    std::shared_ptr<MXKClassSessionController> controller, std::shared_ptr<LVMClassSessionWhiteboard> whiteboard,
    Services services) {
  auto viewModel =
      std::make_shared<LVMConcreteClassSessionViewModel>(std::move(controller), std::move(whiteboard), std::move(services));
  viewModel->start();
  return viewModel;
}

LVMConcreteClassSessionViewModel::LVMConcreteClassSessionViewModel(std::shared_ptr<MXKClassSessionController> controller,
                                                                   std::shared_ptr<LVMClassSessionWhiteboard> whiteboard,
                                                                   Services services)
    : classSessionController_(std::move(controller)), whiteboard_(std::move(whiteboard)), services_(std::move(services)) {
  PF_PARAMETER_ASSERT(classSessionController_ != nullptr);
  PF_PARAMETER_ASSERT(whiteboard_ != nullptr);
  // Without a performer of its own, the view model sends its requests through the class-session
  // controller. A performer given in the services replaces it for the progress sheets and the
  // unenroll alerts.
  if (!services_.requestPerformer) services_.requestPerformer = classSessionController_;
  courseIdentifier_ = classSessionController_->courseIdentifier();
}

LVMConcreteClassSessionViewModel::~LVMConcreteClassSessionViewModel() = default;

// Gives a second window view model over the same controller and whiteboard. Its grid, sidebar,
// toolbar and subscriptions are its own, and it has no flame claim until beginClassSession is
// called on it.
std::shared_ptr<LVMConcreteClassSessionViewModel> LVMConcreteClassSessionViewModel::copy() const {
  return make(classSessionController_, whiteboard_, services_);
}

// The order matters: the aggregator, the difference engine and the groups use the selection
// controller, and the subscriptions come after them because those with the initial option run
// their reactions during addObserver, when everything they touch must exist.
void LVMConcreteClassSessionViewModel::start() {
  PF_ASSERT_MAIN_THREAD();
  selectionController_ = LVMClassMemberSelectionController::initWithSessionControllerObservesSelection(classSessionController_, true);
  sharedLinkAggregator_ = std::make_shared<LVMSharedLinkAggregator>();
  sharedLinkAggregator_->setClassMemberProvider(selectionController_);
  // The shared links controller may be missing; then the aggregator still has its member provider
  // but follows no link changes.
  if (const auto& links = classSessionController_->classMembersController()->sharedLinksController())
    sharedLinkAggregator_->followLinkChangesOf(*links, "links");

  // One member view model per student device, kept across newer records of
  // the same pair (a device that comes back keeps its tile).
  using Configuration = LSKArrayDifferenceEngineConfiguration<MemberViewModelRef, MXKClassMemberRef>;
  auto configuration = Configuration::configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
      [](const MXKClassMemberRef& member) {
        // The last nondegenerate pair is preferred and the current pair is the fallback. A member
        // whose current pair is Q but whose last nondegenerate pair is P is matched as P, so it
        // finds the tile made for P.
        const auto& pair = member->lastNondegenerateStudentDevicePair();
        return PFValue(pair ? pair : member->studentDevicePairIdentifier());
      },
      [](const MemberViewModelRef& viewModel) {
        // This has to follow the same rule as the function for incoming records. If the two
        // differed, a known member would not match its own tile and would get a new one.
        const auto& pair = viewModel->lastNondegenerateStudentDevicePair();
        return PFValue(pair ? pair : viewModel->studentDevicePairIdentifier());
      });
  configuration.setUpdateBlock([](const MemberViewModelRef& viewModel, const MXKClassMemberRef& member) {
    viewModel->updateWithClassMember(member);
    return true;
  });
  std::weak_ptr<LVMConcreteClassSessionViewModel> weak = sharedAs<LVMConcreteClassSessionViewModel>();
  // The engine is owned by this view model, so its function holds the window weakly; a strong
  // reference would form a cycle that keeps both alive. If the window has gone, the member is made
  // without a course or daemon proxy.
  configuration.setLiftingFunction([weak](const MXKClassMemberRef& member) {
    auto self = weak.lock();
    return LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(member, self ? self->course() : nullptr,
                                                                                 self ? self->services_.daemonProxy : nullptr);
  });
  if (const auto& descriptors = selectionController_->sortDescriptors()) {
    configuration.setPublishedItemsComparator([descriptors = *descriptors](const MemberViewModelRef& a, const MemberViewModelRef& b) {
      return PFCompareWithSortDescriptors(a->backingClassMember(), b->backingClassMember(), descriptors);
    });
  }
  differenceEngine_ = std::make_unique<LSKArrayDifferenceEngine<MemberViewModelRef, MXKClassMemberRef>>(
      memberList_, std::move(configuration));

  groups_ = LVMConcreteGroupsViewModel::initWithClassSessionController(classSessionController_, selectionController_,
                                                                      services_.daemonProxy);
  shareTargetManager_ = LVMShareTargetManager::initWithClassSessionController(classSessionController_);
  // Called by hand because the course subscription below has no initial delivery. It comes before
  // the subscriptions so that modifiable_ and studentAddType_ are set when the first member list
  // decides whether to show the add-students button.
  updateWithCourse(classSessionController_->course());

  const auto initial = PFKeyValueObservingOptionNew | PFKeyValueObservingOptionInitial;
  // Wraps a reaction so that it runs only while the window exists. The subscriptions are kept in
  // observations_, which the window owns, so the weak reference also avoids a cycle. Reactions
  // ignore the change record and read the current value from its source.
  auto observe = [&](PFObservable& object, const char* key, PFKeyValueObservingOptions options, auto reaction) {
    observations_.push_back(object.addObserver(key, options, [weak, reaction](const PFKeyValueChange&) {
      if (auto self = weak.lock()) reaction(*self);
    }));
  };
  observe(*classSessionController_, "course", PFKeyValueObservingOptionNew,
          [](LVMConcreteClassSessionViewModel& self) { self.updateWithCourse(self.classSessionController_->course()); });
  // The initial delivery fills memberList_ before start returns, so the grid made further down can
  // already find members.
  observe(*selectionController_, "classMembers", initial, [](LVMConcreteClassSessionViewModel& self) {
    self.updateWithClassMembers(self.selectionController_->classMembers());
  });
  observe(*selectionController_, "sortDescriptors", PFKeyValueObservingOptionNew, [](LVMConcreteClassSessionViewModel& self) {
    self.updateWithClassMembers(self.selectionController_->classMembers());
  });
  // The first delivery makes the grid, and with it the pipeline.
  observe(*groups_, "selectedViewModel", initial, [](LVMConcreteClassSessionViewModel& self) {
    self.classMemberGridViewModel()->updateWithClassMemberProvider(self.groups_->selectedViewModel());
  });
  // The first delivery also makes the sidebar, so after start it exists even when there is no
  // agenda. A null agenda is passed on too, which is how the sidebar learns that the agenda has
  // gone.
  observe(*whiteboard_, "liveAgenda", initial, [](LVMConcreteClassSessionViewModel& self) {
    const auto& liveAgenda = self.whiteboard_->liveAgenda();
    self.sidebarViewModel()->updateWithLiveAgenda(liveAgenda);
    // Each agenda brings its own rail; without one the grid shows none.
    self.classMemberGridViewModel()->updateWithAgendaItemRail(liveAgenda ? liveAgenda->makeAgendaItemRailViewModel()
                                                                         : nullptr);
  });
  unenrollAlerts_ = LVMConcreteUnenrollAlertsViewModel::make(selectionController_, services_.requestPerformer);
}

std::shared_ptr<MXKCourse> LVMConcreteClassSessionViewModel::course() const { return classSessionController_->course(); }

// Copies the course's values into fields and announces a key only when its value differs, so a
// repeated course record causes no needless updates. With a null course the name and logging
// prefix become empty, while the modifiable flag, the add type and the mascot keep their last
// values.
void LVMConcreteClassSessionViewModel::updateWithCourse(const std::shared_ptr<MXKCourse>& course) {
  // A window belongs to one course for life. The check is skipped while either identifier is
  // missing, since there is nothing to compare yet.
  if (course && courseIdentifier_ && course->courseIdentifier() && !course->courseIdentifier()->isEqual(*courseIdentifier_))
    PF_ASSERT(false, "The course identifiers should match, this implies the course got changed our from under us.");
  const std::string name = course ? course->courseName().value_or("") : "";
  if (name != courseName_) setValueAnnouncing("courseName", courseName_, name);
  const std::string prefix = course ? course->loggingPrefix() : "";
  if (prefix != loggingPrefix_) loggingPrefix_ = prefix;
  if (course) {
    if (course->isModifiable() != modifiable_) setValueAnnouncing("modifiable", modifiable_, course->isModifiable());
    sharedSlatexFeaturesSupported_ = course->areSharedSlatexFeaturesSupported();
    if (course->studentAddType() != studentAddType_) setValueAnnouncing("studentAddType", studentAddType_, course->studentAddType());
    // An unchanged image name keeps the mascot object. Otherwise the name is looked up, and a
    // missing or unknown name falls back to a default chosen by modifiable_, which is why that
    // flag is updated first. With no name the default is chosen again on each update, so it
    // follows a change of the flag.
    const auto& mascotName = course->courseMascotImageName();
    const bool same = courseMascot_ && mascotName && courseMascot_->imageName() == *mascotName;
    if (!same || !courseMascot_) {
      auto mascot = mascotName ? MXKCourseMascot::mascotWithImageName(*mascotName) : nullptr;
      courseMascot_ = mascot ? mascot : (modifiable_ ? MXKCourseMascot::defaultMascot() : MXKCourseMascot::defaultImmutableMascot());
    }
  }
  updateAddStudentsViewModelProvider();
  if (sidebar_) sidebar_->updateCourseName(courseName_);
}

// Keeps the provider in step with the course's add type: it exists for type 2 and is dropped for
// other types or without a course. An existing provider is left in place, so an ordinary course
// update does not replace it.
void LVMConcreteClassSessionViewModel::updateAddStudentsViewModelProvider() {
  const auto& course = classSessionController_->course();
  if (!course || course->studentAddType() != 2) {
    addStudents_.reset();
  } else if (!addStudents_) {
    addStudents_ = LVMAddStudentsViewModelProvider::make(classSessionController_, services_.daemonProxy);
  }
}

// The engine runs first because the two steps after it read its result: the pair subscriptions go
// over the new memberList_, and the button depends on how many members that list holds.
void LVMConcreteClassSessionViewModel::updateWithClassMembers(const std::vector<MXKClassMemberRef>& members) {
  differenceEngine_->updateWithNewArray(members);
  followMemberPairs();
  updateDisplaysAddStudentsButton();
}

void LVMConcreteClassSessionViewModel::followMemberPairs() {
  // The subscriptions are remade from scratch on each member update. Leaving the old ones would
  // keep members that left reporting here, and would report a member that stayed twice.
  for (const auto& observation : memberPairObservations_) observation->cancel();
  memberPairObservations_.clear();
  std::weak_ptr<LVMConcreteClassSessionViewModel> weak = sharedAs<LVMConcreteClassSessionViewModel>();
  for (const auto& viewModel : memberList_.array()) {
    memberPairObservations_.push_back(viewModel->addObserver(
        "studentDevicePairIdentifier", PFKeyValueObservingOptionPrior, [weak](const PFKeyValueChange& change) {
          // A change arrives twice, before and after the pair is replaced. Both halves go to keys_
          // under the name @memberPairs, the source that pairIdentifiers lists in the key table.
          // That key is compared by value, so it needs the state from before the change as well as
          // the one after.
          auto self = weak.lock();
          if (!self) return;
          if (change.isPrior) {
            self->keys_.sourceWillChange("@memberPairs");
          } else {
            self->keys_.sourceDidChange("@memberPairs");
          }
        }));
  }
}

// The button shows when the all-students group is selected, the list is empty, the course can be
// modified and no selection is under way. With those met and 0 members it shows; one member
// arriving makes the count 1, and the update hides it again.
void LVMConcreteClassSessionViewModel::updateDisplaysAddStudentsButton() {
  const auto group = groups_ ? groups_->selectedViewModel() : nullptr;
  const bool defaultGroupShown = group && group == groups_->allStudentsGroupViewModel();
  // The first member delivery comes while start is still running and before the grid is made, so
  // the selection controller answers until then. Making the grid here instead would pull it into
  // being too early.
  const bool selecting = grid_ ? grid_->isSelecting() : selectionController_->isSelecting();
  const bool shows = defaultGroupShown && memberList_.count() == 0 && modifiable_ && !selecting;
  if (shows != displaysAddStudentsButton_) setValueAnnouncing("displaysAddStudentsButton", displaysAddStudentsButton_, shows);
}

// The same numbers decide what selectAddStudentsButton does, so the two must change together. Any
// other type gives an empty title. Observers of this title are notified through studentAddType in
// the key table.
std::string LVMConcreteClassSessionViewModel::addStudentsButtonTitle() const {
  if (studentAddType_ == 2) return LVMLocalizedString("Add Students", "Add students button text");
  if (studentAddType_ == 1) return LVMLocalizedString("Invite Students", "Add students button text");
  return {};
}

std::string LVMConcreteClassSessionViewModel::title() const { return LVMAppNameBridge::appName(); }

// Null until start has made the groups; selectedGroupName turns that, or no selection, into an
// empty string.
LVMConcreteGroupViewModelRef LVMConcreteClassSessionViewModel::shownGroupViewModel() const {
  return groups_ ? groups_->selectedViewModel() : nullptr;
}

std::string LVMConcreteClassSessionViewModel::selectedGroupName() const {
  const auto group = shownGroupViewModel();
  return group ? group->groupName() : std::string();
}

// Reads the pairs as they are now. The order inside the set is not the order of their text, so the
// key table sorts them before comparing.
std::set<MXKStudentDevicePairIdentifierRef> LVMConcreteClassSessionViewModel::pairIdentifiers() const {
  std::set<MXKStudentDevicePairIdentifierRef> identifiers;
  for (const auto& viewModel : memberList_.array()) identifiers.insert(viewModel->studentDevicePairIdentifier());
  return identifiers;
}

// A group without a name counts as an empty string, a null entry is skipped, and groups with equal
// names collapse into one.
std::set<std::string> LVMConcreteClassSessionViewModel::existingGroupNames() const {
  std::set<std::string> names;
  for (const auto& group : classSessionController_->groups())
    if (group) names.insert(group->groupName().value_or(""));
  return names;
}

// Parts made on first read.

const std::shared_ptr<LVMCollectionViewStatePipeline>& LVMConcreteClassSessionViewModel::collectionViewStatePipeline() {
  if (!pipeline_)
    pipeline_ = LVMCollectionViewStatePipeline::initWithSelectionControllerDaemonProxy(selectionController_, services_.daemonProxy);
  return pipeline_;
}

// Making the grid also makes the pipeline it is built on. start triggers this through its
// subscription to the selected group, which has an initial delivery, so later callers get the grid
// that already exists.
const std::shared_ptr<LVMConcreteClassMemberGridViewModel>& LVMConcreteClassSessionViewModel::classMemberGridViewModel() {
  if (!grid_) {
    grid_ = LVMConcreteClassMemberGridViewModel::viewModelWithStatePipelineCourseSystemMenuViewModel(
        collectionViewStatePipeline(), course(), services_.systemMenuViewModel, false, true);
    grid_->setDelegate(sharedAs<LVMConcreteClassSessionViewModel>());
    grid_->setSelectionController(selectionController_);
    // The add-students button gives way to select mode.
    std::weak_ptr<LVMConcreteClassSessionViewModel> weak = sharedAs<LVMConcreteClassSessionViewModel>();
    // Stored with the other subscriptions although it is added later, so it lasts as long as the
    // window. Like them it holds the window weakly.
    observations_.push_back(grid_->addObserver("selecting", PFKeyValueObservingOptionNew, [weak](const PFKeyValueChange&) {
      if (auto self = weak.lock()) self->updateDisplaysAddStudentsButton();
    }));
  }
  return grid_;
}

const std::shared_ptr<LVMConcreteSharedLinksViewModel>& LVMConcreteClassSessionViewModel::sharedLinksViewModel() {
  if (!sharedLinksViewModel_)
    sharedLinksViewModel_ = std::make_shared<LVMConcreteSharedLinksViewModel>(sharedLinkAggregator_, selectionController_,
                                                                              course(), services_.daemonProxy);
  return sharedLinksViewModel_;
}

// Building the toolbar also builds the grid and the shared links view model if they are not there
// yet. The grid is passed in as the toolbar's source of selection state, so the select, done and
// cancel commands act on the object the toolbar watches.
const std::shared_ptr<LVMClassSessionNavigationToolbarViewModel>& LVMConcreteClassSessionViewModel::navigationToolbarViewModel() {
  if (!toolbar_) {
    const auto& course = this->course();
    toolbar_ = LVMClassSessionNavigationToolbarViewModel::
        viewModelWithStudentAddTypeIsRemoteConnectableSelectionStateProviderSharedLinksViewModelSystemMenuViewModelGroupsViewModel(
            studentAddType_, course && course->isRemoteConnectable(), classMemberGridViewModel(), sharedLinksViewModel(),
            services_.systemMenuViewModel, groups_);
    toolbar_->setDelegate(sharedAs<LVMConcreteClassSessionViewModel>());
    // updateWithIsCompact passes over a toolbar that has not been made, so a toolbar made later
    // has to pick up the stored value here.
    toolbar_->setCompact(compact_);
  }
  return toolbar_;
}

const std::shared_ptr<LVMClassSessionSidebarViewModel>& LVMConcreteClassSessionViewModel::sidebarViewModel() {
  if (!sidebar_) {
    sidebar_ = std::make_shared<LVMClassSessionSidebarViewModel>(groups_, services_.agendaPanelMaker);
    sidebar_->setDelegate(sharedAs<LVMConcreteClassSessionViewModel>());
  }
  return sidebar_;
}

const std::shared_ptr<LVMConcreteInboxViewModelProvider>& LVMConcreteClassSessionViewModel::inboxViewModelProvider() {
  if (!inboxProvider_)
    inboxProvider_ = std::make_shared<LVMConcreteInboxViewModelProvider>(
        classSessionController_, sharedAs<LVMConcreteClassSessionViewModel>(), services_.daemonProxy);
  return inboxProvider_;
}

// Goes through the provider, so reading the inbox also creates inboxProvider_.
// deleteSharedItemsOfEndingClass relies on that.
const std::shared_ptr<LVMConcreteInboxViewModel>& LVMConcreteClassSessionViewModel::inboxViewModel() {
  return inboxViewModelProvider()->inboxViewModel();
}

// Makes a new provider on each call, with the members as they are at that moment; nothing is kept,
// so callers should hold on to the result.
std::shared_ptr<LVMConcreteNavigationItemViewModelProvider>
LVMConcreteClassSessionViewModel::navigationItemViewModelProvider() const {
  PF_ASSERT_MAIN_THREAD();
  return LVMConcreteNavigationItemViewModelProvider::make(
      {.bookmarkProvider = LVMBroviaBookmarkProvider::make(),
       .bookProvider = LVMBooksProvider::make(),
       .gradekitApplicationProvider = LVMGradekitApplicationProvider::make()},
      selectionController_->classMembers(), services_.daemonProxy);
}

const std::shared_ptr<LVMConcreteStudentBeamcastRoutesViewModelProvider>&
LVMConcreteClassSessionViewModel::studentBeamcastRoutesViewModelProvider() {
  if (!studentBeamcastRoutesProvider_)
    studentBeamcastRoutesProvider_ = std::make_shared<LVMConcreteStudentBeamcastRoutesViewModelProvider>();
  return studentBeamcastRoutesProvider_;
}

std::shared_ptr<MXKColor> LVMConcreteClassSessionViewModel::backgroundColor() const {
  return whiteboard_->sessionProperties()->backgroundColor();
}

// Lifecycle.

void LVMConcreteClassSessionViewModel::beginClassSession() {
  PF_ASSERT_MAIN_THREAD();
  // A window holds at most one claim, so a repeated call changes nothing. After
  // stopAdvertisingClass has returned the claim, a new call takes another.
  if (flameClaim_) return;
  flameClaim_ = whiteboard_->flame()->light();
  auto weakSelf = weakAs<LVMConcreteClassSessionViewModel>();
  // When the claim is invalidated, the window asks the app to dismiss it. The handler refers
  // weakly to the window because the window owns the claim.
  flameClaim_->addInvalidationHandler([weakSelf] {
    if (auto self = weakSelf.lock()) self->dismiss();
  });
}

// Ends nothing by itself: it marks the class as ended and tells the app. The flag is set first, so
// an app that calls stopAdvertisingClass from inside the message already gets the full ending.
void LVMConcreteClassSessionViewModel::endClassSession() {
  userEndedClass_ = true;
  present([](auto& delegate, auto& self) { delegate.classSessionDidEndClass(self); });
}

// Only a request, since closing the window is the app's task. Without a lifecycle delegate nothing
// happens beyond the log line.
void LVMConcreteClassSessionViewModel::dismiss() {
  mxk_lessonaryGeneral().info("Class session view model is requesting dismissal");
  if (auto delegate = lifecycleDelegate_.lock())
    delegate->classSessionViewModelWantsDismissal(sharedAs<LVMConcreteClassSessionViewModel>());
}

// Leaves the class without ending it, unless endClassSession was called before; in that case the
// second step also puts out the flame.
void LVMConcreteClassSessionViewModel::popToClasses() {
  mxk_lessonaryGeneral().info("Class session view model is popping to classes");
  dismiss();
  stopAdvertisingClass();
}

void LVMConcreteClassSessionViewModel::stopAdvertisingClass() {
  // The claim is moved out of the field before it is cancelled, so anything that cancel sets off
  // finds no claim here, and a second call does not cancel the same one again.
  if (auto claim = std::move(flameClaim_)) {
    flameClaim_ = nullptr;
    claim->cancel();
  }
  // Reached even if there was no claim, because ending the class does not depend on this window
  // having begun it. The shared items are deleted before the flame goes out, and the agenda is
  // closed last. A window that merely closes skips all of this and leaves the class to other
  // holders.
  if (userEndedClass_) {
    deleteSharedItemsOfEndingClass();
    whiteboard_->flame()->extinguish();
    whiteboard_->closeAgenda();
  }
}

// What students shared belongs to this lesson: the next class of the course
// starts with an empty inbox and Share counter. The aggregator's links are
// everything the members report; the inbox also deletes what it only hides
// (a deletion the teacher could still undo), and keeps the count for the
// class's summary, so it is made here if the teacher never opened it.
// Deleting a link twice is harmless.
void LVMConcreteClassSessionViewModel::deleteSharedItemsOfEndingClass() {
  deleteAllSharedLinks();
  (void)inboxViewModel();
  // inboxProvider_ is set at this point because the inboxViewModel call just above creates it.
  // Without that call it would be null for a teacher who had not opened the inbox.
  inboxProvider_->cleanupForEndingClassSessionWithCompletion(nullptr);
}

// The agenda itself reaches the sidebar and the grid through the liveAgenda subscription made in
// start. This method only opens it on the whiteboard and then brings the agendas segment to the
// front.
void LVMConcreteClassSessionViewModel::openLiveAgendaDocument(const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  whiteboard_->openLiveAgendaDocument(document);
  sidebarViewModel()->selectAgendasSegment();
}

// Requests that arrive between willShowExpirationAlert and didDismissExpirationAlert are dropped,
// not queued.
void LVMConcreteClassSessionViewModel::summonAgendaWindow() {
  if (!shouldSuppressAgendaSheetSummon_) whiteboard_->summonAgendaWindow();
}

void LVMConcreteClassSessionViewModel::summonScreenWindowForClassMember(const MXKClassMemberRef& member) {
  whiteboard_->summonScreenWindowFor(member);
}

void LVMConcreteClassSessionViewModel::willShowExpirationAlert() {
  // Set before the window is dismissed, so a summon call set off by the dismissal does not bring
  // it straight back.
  shouldSuppressAgendaSheetSummon_ = true;
  whiteboard_->dismissAgendaWindow();
}

void LVMConcreteClassSessionViewModel::didDismissExpirationAlert() {
  // Cleared before the window is summoned, so that summonAgendaWindow works again from here on.
  shouldSuppressAgendaSheetSummon_ = false;
  whiteboard_->summonAgendaWindow();
}

// Stores the value first, then tells the parts that exist. A toolbar made later reads compact_ on
// creation, which is why the missing one can be skipped.
void LVMConcreteClassSessionViewModel::updateWithIsCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  if (sidebar_) sidebar_->setIsCompact(compact);
  if (toolbar_) toolbar_->setCompact(compact);
}

// Display mode: the pipeline holds it and keeps it with the class.

std::uint64_t LVMConcreteClassSessionViewModel::displayMode() const { return selectionController_->displayMode(); }

// Writing goes through the pipeline while displayMode reads from the selection controller, so the
// new mode is seen here once the pipeline has passed it on. The displayMode key follows the
// selection controller for the same reason.
void LVMConcreteClassSessionViewModel::setDisplayMode(std::uint64_t mode) { collectionViewStatePipeline()->updateDisplayMode(mode); }

// Drops a mode that is already shown; setDisplayMode itself passes repeats to the pipeline.
void LVMConcreteClassSessionViewModel::updateDisplayMode(std::uint64_t mode) {
  if (mode != displayMode()) setDisplayMode(mode);
}

// Commands the app presents.

template <class Call>
void LVMConcreteClassSessionViewModel::present(Call call) {
  // The delegate is held weakly and locked for the length of the call, so it cannot go away
  // halfway. With no delegate the command is dropped silently. The callback takes the delegate and
  // the view model as arguments, so callers need not capture either.
  if (auto delegate = presentingDelegate_.lock()) call(*delegate, *this);
}

// Uses the same numbers as addStudentsButtonTitle: 1 invites, 2 opens the directory, and any other
// value does nothing, matching the empty title.
void LVMConcreteClassSessionViewModel::selectAddStudentsButton() {
  if (studentAddType_ == 1) inviteStudents();
  if (studentAddType_ == 2) addStudents();
}

void LVMConcreteClassSessionViewModel::inviteStudents() {
  // None before the class's course is known: there is no code to show yet.
  auto provider = whiteboard_->inviteStudentsViewModelProvider();
  if (!provider) {
    mxk_lessonaryGeneral().error("%{public}sNo invite sheet before the course is known", loggingPrefix_);
    return;
  }
  present([&provider](auto& delegate, auto& self) {
    delegate.classSessionViewModelWantsPresentInviteStudentsViewModelProvider(self, provider);
  });
}

// A view model that is already out is cancelled first, and the provider is then asked again, so
// the caller gets what the provider holds after the cancel. The result is null while the
// whiteboard has no invite provider.
std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> LVMConcreteClassSessionViewModel::inviteStudentsViewModel() {
  const auto& provider = whiteboard_->inviteStudentsViewModelProvider();
  if (!provider) return nullptr;
  if (const auto& shown = provider->viewModel()) shown->cancel();
  return provider->viewModel();
}

const LVMClassSessionNavigationToolbarViewModel::ItemRef& LVMConcreteClassSessionViewModel::sharingItem() {
  return navigationToolbarViewModel()->sharingItem();
}

// Reads the current course and is false without one, unlike the modifiable_ field, which keeps its
// last value when the course goes away.
bool LVMConcreteClassSessionViewModel::isModifiableCourse() const {
  const auto course = this->course();
  return course && course->isModifiable();
}

bool LVMConcreteClassSessionViewModel::doesAllowStudentExpiration() const {
  const auto course = this->course();
  return course && course->canExpireStudents();
}

// The message is sent even when there is no provider; the app then receives a null picker and has
// to cope with it.
void LVMConcreteClassSessionViewModel::addStudents() {
  auto picker = addStudents_ ? addStudents_->viewModel() : nullptr;
  present([&](auto& delegate, auto& self) { delegate.classSessionViewModelWantsPresentAddStudentsViewModel(self, picker); });
}

// Finds the member record to show first by comparing pair identifiers by value, since the tile and
// the record are different objects. If nothing matches, or a pair is missing, initial stays null
// and the screens are made without a starting member. If several records match, the last one is
// used.
std::shared_ptr<LVMConcreteScreensViewModel> LVMConcreteClassSessionViewModel::screensViewModelWithSelectedClassMemberViewModel(
    const LVMClassMemberViewModelRef& viewModel) {
  const auto members = selectionController_->classMembers();
  MXKClassMemberRef initial;
  for (const auto& member : members)
    if (viewModel && member->studentDevicePairIdentifier() && viewModel->studentDevicePairIdentifier() &&
        member->studentDevicePairIdentifier()->isEqual(*viewModel->studentDevicePairIdentifier()))
      initial = member;
  return std::make_shared<LVMConcreteScreensViewModel>(initial, members, course());
}

void LVMConcreteClassSessionViewModel::classSummaryViewModelWithDelegateCompletion(
    std::weak_ptr<LVMClassSummaryViewModelDelegate> delegate, SummaryCompletion completion) {
  // When the summary is turned off, the caller still gets an answer, a null one, so a flow that
  // waits for the completion goes on. On this path a missing completion is allowed; below it is
  // required.
  if (skipClassSummary_) {
    if (completion) completion(nullptr);
    return;
  }
  PF_PARAMETER_ASSERT(completion != nullptr);
  // What the summary reads of this window.
  struct Source : LVMClassSummarySessionSource {
    std::shared_ptr<LVMConcreteClassSessionViewModel> window;
    FWFControlGroupIdentifierRef courseIdentifier() const override { return window->courseIdentifier(); }
    std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel() const override { return window->inboxViewModel(); }
  } source;
  // The source is a local object, so it can be read only while the call below runs. During that
  // time it holds the window strongly.
  source.window = sharedAs<LVMConcreteClassSessionViewModel>();
  auto provider = std::make_shared<LVMConcreteClassSummaryViewModelProvider>(services_.daemonProxy);
  provider->classSummaryViewModelForClassSessionViewModelClassMemberProviderDelegateCompletion(
      source, classSessionController_, std::move(delegate), std::move(completion));
}

// An action brings either a finished operation or a request. An operation is offered to the
// registered sheet makers, and a request is turned into an operation for the members it concerns.
// Whatever has no special sheet by the end gets the standard one.
std::shared_ptr<LVMConcreteActionProgressViewModel> LVMConcreteClassSessionViewModel::progressViewModelForActionViewModel(
    LVMActionViewModel& action) {
  PF_ASSERT_MAIN_THREAD();
  LVMActionProgressRequest progress{action.title(), action.operation(), action.canRetry(), services_.requestPerformer,
                                    action.classMembers(), course()};
  std::shared_ptr<LVMConcreteActionProgressViewModel> sheet;
  if (progress.operation) {
    // Makers run in the order they were added, and the first to return a sheet wins. If they all
    // return null, the standard sheet is made below.
    for (const auto& maker : services_.progressMakers)
      if ((sheet = maker(progress))) break;
  } else {
    auto request = action.request();
    PF_PARAMETER_ASSERT(request != nullptr);
    // A log-out reaches only shared devices with someone logged in; an
    // unassign only shared devices that are assigned.
    std::optional<std::uint64_t> loginState;
    if (std::dynamic_pointer_cast<LSKLogOutUserRequest>(request)) loginState = 0;
    if (std::dynamic_pointer_cast<MXKUnassignUserRequest>(request)) loginState = 3;
    if (loginState) {
      // Take a shared device in state 0, a shared one in state 3 and one that is not shared: a
      // log-out keeps just the first, an unassign just the second. Other requests skip this and
      // keep everyone. It runs before the operation is made, so the operation and the sheet work
      // with the same members, possibly none.
      std::erase_if(progress.classMembers, [&](const MXKClassMemberRef& member) {
        return !member->isEphemeralMultiUser() || member->loginState() != *loginState;
      });
    }
    request->setHandlesNotifications(true);
    progress.operation = services_.requestPerformer->operationToPerformRequestOnClassMembers(request, progress.classMembers);
  }
  if (!sheet)
    sheet = LVMConcreteActionProgressViewModel::make(progress.title, progress.operation, progress.canRetry,
                                                     progress.requestPerformer, progress.classMembers, progress.course);
  // Set after both paths have joined, so sheets from a registered maker receive the destination
  // too.
  sheet->setTakeMeThereTooDestination(action.takeMeThereTooDestination());
  return sheet;
}

// Toolbar commands.



void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectHide(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectHide(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectOpen(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectOpen(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectNavigate(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectNavigate(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectMute(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectMute(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectSharing(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectSharing(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectLock(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectLock(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectUnlock(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectUnlock(self); });
}
// The two display-mode commands are handled here and not sent to the app. The mode goes to the
// pipeline, and observers learn of it through the displayMode key.
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectScreensDisplayMode(Toolbar&) {
  setDisplayMode(LVMClassMemberDisplayModeScreens);
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectStudentImagesDisplayMode(Toolbar&) {
  setDisplayMode(LVMClassMemberDisplayModeStudentImages);
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectMoreWithActions(Toolbar&,
                                                                                                    const Items& actions) {
  present([&](auto& delegate, auto& self) { delegate.classSessionWantsPresentActionsMenuWithButtons(self, actions); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectSidebar(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionViewModelWantsDisplaySidebar(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectConnect(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectConnect(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectAssign(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectAssign(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectUnassign(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectUnassign(self); });
}
// Sends the plain command and leaves the next step to the app. The button in the empty grid takes
// another path: selectAddStudentsButton calls addStudents, which passes the picker along.
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectAddStudents(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectAddStudents(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectInviteStudents(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectInviteStudents(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectLogout(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectLogout(self); });
}
// Handled by the window itself, with the members selected at the moment of the press.
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectRemove(Toolbar&) {
  removeClassMembers(selectedClassMembers());
}
// Shares endClassSession with other callers, so the ended flag is set however the teacher ends the
// class.
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectEndClass(Toolbar&) { endClassSession(); }
// Starts with nobody preselected and no completion. The grid's selecting change then hides the
// add-students button, and the Done and Cancel commands below finish on the same grid.
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectSelect(Toolbar&) {
  classMemberGridViewModel()->startSelectingWithPreselectedMembersIsCancelableCompletion({}, false, nullptr);
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectDone(Toolbar&) {
  classMemberGridViewModel()->confirmSelection();
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectCancel(Toolbar&) {
  classMemberGridViewModel()->cancelSelection();
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectResetPassword(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectResetPassword(self); });
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectBeamcast(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectBeamcast(self); });
}
// Acts on the first selected member, so with A and B selected the call is for A. An empty
// selection does nothing; the check is needed because front on an empty list is undefined.
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectStopBeamcast(Toolbar&) {
  const auto& selected = selectionController_->selectedClassMembers();
  if (!selected.empty()) stopBeamcastingClassMember(selected.front());
}
void LVMConcreteClassSessionViewModel::classSessionNavigationToolbarViewModelDidSelectViewScreen(Toolbar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionDidSelectViewScreen(self); });
}

// Grid.

void LVMConcreteClassSessionViewModel::classMemberGridViewModelClassMemberWasPressed(LVMConcreteClassMemberGridViewModel&,
                                                                                    const LVMClassMemberViewModelRef& viewModel) {
  present([&](auto& delegate, auto& self) { delegate.classSessionViewModelWantsPresentDetailViewForClassMember(self, viewModel); });
}

void LVMConcreteClassSessionViewModel::classMemberGridViewModelWantsSummonAgendaItemSheet(LVMConcreteClassMemberGridViewModel&) {
  whiteboard_->summonAgendaWindow();
}

// A missing view model is passed on as a null member instead of being dropped here.
void LVMConcreteClassSessionViewModel::classMemberGridViewModelWantsShareURLsToClassMember(
    LVMConcreteClassMemberGridViewModel&, const std::vector<PFURL>& urls, const LVMClassMemberViewModelRef& viewModel) {
  shareURLsToClassMember(urls, viewModel ? viewModel->backingClassMember() : nullptr);
}

// Menu bar.

bool LVMConcreteClassSessionViewModel::canPerformSystemMenuAction(const std::string& action) const {
  // Needs the sidebar, whose button state decides. The sidebar_ field is tested instead of calling
  // sidebarViewModel, because a const query must not create parts.
  if (action == "createNewGroup") return sidebar_ && sidebar_->createGroupButton()->isEnabled();
  // Both actions need a selected group that can be modified and an enabled sidebar, so for a group
  // that cannot be changed the answer is false.
  if (action == "removeGroup" || action == "editGroup") {
    auto group = selectedGroupViewModel();
    return group && group->isModifiable() && sidebar_ && sidebar_->isEnabled();
  }
  return false;
}

// Does not ask canPerformSystemMenuAction again, so the caller should have checked, as
// targetForSystemMenuAction does. An unknown action matches none of the tests and does nothing.
void LVMConcreteClassSessionViewModel::performSystemMenuAction(const std::string& action) {
  if (action == "createNewGroup") createNewGroup();
  if (action == "removeGroup") removeSelectedGroup();
  if (action == "editGroup") beginEditingSelectedGroupWithCompletion(nullptr);
}

// The window answers first and the toolbar gets what it declines. With no group selected,
// removeGroup is declined here, so the toolbar decides whether anything handles it.
std::shared_ptr<LVMSystemMenuElementPerforming> LVMConcreteClassSessionViewModel::targetForSystemMenuAction(
    const std::string& action) {
  if (canPerformSystemMenuAction(action)) return sharedAs<LVMConcreteClassSessionViewModel>();
  return navigationToolbarViewModel()->targetForSystemMenuAction(action);
}

// Describes the observable values once for the type; the static table is built on first use and
// shared by all windows. The names in braces are what a key depends on: another key, a path
// through a link such as groups.selectedViewModel, or the hand-raised @memberPairs. When course
// changes, for example, modifiableCourse is worked out again. A renamed key has to change here, in
// the setValueAnnouncing calls and in the braces together.
const LVMObservableKeyTable& LVMConcreteClassSessionViewModel::observableKeys() {
  using Window = LVMConcreteClassSessionViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Window>()
          .key("displaysAddStudentsButton", &Window::displaysAddStudentsButton)
          .key("studentAddType", &Window::studentAddType)
          .key("addStudentsButtonTitle", &Window::addStudentsButtonTitle, {"studentAddType"})
          .key("classMembers", &Window::classMembers)
          .keyWhenDiffers("pairIdentifiers",
                          [](const Window& window) {
                            // In their text's order, so the same pairs are the same value.
                            const auto identifiers = window.pairIdentifiers();
                            // Copied into a vector because a set cannot be re-sorted. A null
                            // identifier sorts as empty text, so the comparison does not
                            // dereference it.
                            std::vector<MXKStudentDevicePairIdentifierRef> list(identifiers.begin(), identifiers.end());
                            std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
                              return (a ? a->stringValue() : "") < (b ? b->stringValue() : "");
                            });
                            return list;
                          },
                          {"classMembers", "@memberPairs"})
          .keyWhenDiffers("existingGroupNames",
                          [](const Window& window) {
                            // A set of strings is already sorted and free of duplicates, so equal
                            // groups of names give equal vectors without another sort.
                            const auto names = window.existingGroupNames();
                            return std::vector<std::string>(names.begin(), names.end());
                          },
                          {"classSessionController.groups"})
          .key("courseName", &Window::courseName)
          .key("modifiable", &Window::isModifiable)
          .keyWhenDiffers("modifiableCourse", &Window::isModifiableCourse, {"course"})
          .keyWhenDiffers("doesAllowStudentExpiration", &Window::doesAllowStudentExpiration, {"course"})
          .key("displayMode", &Window::displayMode, {"selectionController.displayMode"})
          .key("course", &Window::course, {"classSessionController.course"})
          .key("backgroundColor", &Window::backgroundColor, {"sessionProperties.backgroundColor"})
          // The group shown is followed through the groups list, then its name.
          .key("shownGroupViewModel", &Window::shownGroupViewModel, {"groups.selectedViewModel"})
          .key("selectedGroupName", &Window::selectedGroupName, {"shownGroupViewModel.groupName"})
          .link("classSessionController",
                [](const Window& window) -> PFObservable* { return window.classSessionController_.get(); })
          .link("sessionProperties",
                [](const Window& window) -> PFObservable* { return window.whiteboard_->sessionProperties().get(); })
          .link("groups", [](const Window& window) -> PFObservable* { return window.groups_.get(); })
          .link("selectionController",
                [](const Window& window) -> PFObservable* { return window.selectionController_.get(); })
          .link("shownGroupViewModel",
                [](const Window& window) -> PFObservable* { return window.shownGroupViewModel().get(); })
          .done("LVMConcreteClassSessionViewModel");
  return table;
}

// Keys from the table come first; names it does not know go to the base class.
PFValue LVMConcreteClassSessionViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// Returns nothing because the dependencies are kept in the key table and keys_ does the
// announcing. The call to keys_ is the point of this override: it tells the table that a key is
// about to be observed.
std::set<std::string> LVMConcreteClassSessionViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
