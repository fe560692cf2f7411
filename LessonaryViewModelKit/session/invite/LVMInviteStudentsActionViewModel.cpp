/*
 * Runs the sheet that invites waiting students by a code, and the class information shown beside
 * it. The sheet holds the state and passes each request to its delegate, the provider. The
 * provider draws a code, starts a remote broadcast operation and turns the student identifiers
 * that operation reports into the sheet's member list. Approved students go back as a notification
 * to the same operation, and its end returns the sheet to rest. The provider owns the sheet, and
 * the references back from the delegate side and from the class information are weak.
 */
#include "LessonaryViewModelKit/session/invite/LVMInviteStudentsActionViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/session/displays/LVMSecondaryContentViewModel.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/classsession/MXKBroadcastCourseInvitationOperation.h"
#include "MentorixKit/classsession/MXKLocalizedPIN.h"
#include "MentorixKit/client/MXKInvitedClassMembersController.h"
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUIPrimitives.h"
#include "MentorixKit/core/primitives/MXKViewControllerPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKStudentDaemonProxy.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

LVM_LOCALIZED_TABLE(
    "Localizable",
    {{"Waiting for Students…", "Waiting for Students…"},
     {"Add", "Add"},
     {"Cancel", "Cancel"},
     {"Ask your students to go to Lessonary in Settings or System Settings and enter the code to join this class.",
      "Ask your students to go to Lessonary in Settings or System Settings and enter the code to join this class."},
     {"Beamcast class code", "Beamcast class code"},
     {"Welcome to %@", "Welcome to %@"},
     {"Go to Lessonary in Settings or System Settings and enter the following code to join this class.",
      "Go to Lessonary in Settings or System Settings and enter the following code to join this class."}});
// The count picks the form: 1 gives "Invite 1 Student", while 0 and 3 give "Invite 0 Students" and
// "Invite 3 Students".
LVM_LOCALIZED_PLURALS("Localizable",
                      {{"Invite %lu Students", {{"one", "Invite %lu Student"}, {"other", "Invite %lu Students"}}}});

// ---------------------------------------------------------------------------
// The sheet

std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> LVMConcreteInviteStudentsActionViewModel::make(
    std::shared_ptr<MXKCourse> course, std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
    std::shared_ptr<MXKViewControllerPrimitives> viewControllerPrimitives) {
  auto sheet = std::make_shared<LVMConcreteInviteStudentsActionViewModel>(std::move(course), std::move(viewControllerPrimitives));
  // The grid is made here and not in the constructor, so a sheet must come from make():
  // clearSelectedClassMembers() and addSelectedClassMembers() use the grid without a null check.
  // The grid reads the same waitingStudents_ object that setClassMemberViewModels() fills.
  sheet->grid_ = LVMConcreteClassMemberGridViewModel::viewModelWithStatePipelineCourseSystemMenuViewModel(
      sheet->waitingStudents_, sheet->course_, std::move(systemMenuViewModel), true, false);
  sheet->grid_->updateWithClassMemberProvider(sheet->waitingStudents_);
  // Selecting is on from the start with nobody chosen. No completion handler is given, since the
  // sheet reads the selection from the grid itself.
  sheet->grid_->startSelectingWithPreselectedMembersIsCancelableCompletion({}, true, nullptr);
  return sheet;
}

LVMConcreteInviteStudentsActionViewModel::LVMConcreteInviteStudentsActionViewModel(
    std::shared_ptr<MXKCourse> course, std::shared_ptr<MXKViewControllerPrimitives> viewControllerPrimitives)
    : course_(course ? course->copy() : nullptr), viewControllerPrimitives_(std::move(viewControllerPrimitives)) {
  // The initializer lets a null course through without calling copy() on it, so that this
  // assertion reports it.
  PF_PARAMETER_ASSERT(course_ != nullptr);
}

std::vector<MXKClassMemberRef> LVMConcreteInviteStudentsActionViewModel::classMembers() const {
  PF_ASSERT(false,
            "LVMConcreteInviteStudentsActionViewModel no longer supports accessing classMembers, use "
            "classMemberViewModels instead");
  return {};
}

std::shared_ptr<LVMActionViewModel> LVMConcreteInviteStudentsActionViewModel::viewModelFilteredToPlatform(std::int64_t) const {
  PF_ASSERT(false, "We don't support filtering to platform here currently.");
  return nullptr;
}

// Shares the precondition of classMembers(): calling it trips the assertion there, and None is
// returned only where execution goes on after that.
LVMActionPlatform LVMConcreteInviteStudentsActionViewModel::platform() const {
  (void)classMembers();
  return LVMActionPlatform::None;
}

// Counts the selected students who are still in the waiting list, matched by device pair
// identifier and not by pointer, because the list is filled anew on each update. With A, B and C
// selected and only A and C waiting, the result is 2. Entries without an identifier are passed
// over, and the break counts a selected student once even if the list holds the identifier twice.
std::size_t LVMConcreteInviteStudentsActionViewModel::selectedWaitingStudentCount() const {
  if (!grid_) return 0;
  const auto waiting = classMemberViewModels();
  std::size_t count = 0;
  for (const auto& selected : grid_->selectedClassMembers()) {
    if (!selected || !selected->studentDevicePairIdentifier()) continue;
    for (const auto& student : waiting) {
      if (student && student->studentDevicePairIdentifier() &&
          student->studentDevicePairIdentifier()->isEqual(*selected->studentDevicePairIdentifier())) {
        ++count;
        break;
      }
    }
  }
  return count;
}

std::string LVMConcreteInviteStudentsActionViewModel::title() const {
  const auto count = static_cast<unsigned long>(selectedWaitingStudentCount());
  return LVMLocalizedStringsDictBridge("Invite %lu Students", {count});
}

std::string LVMConcreteInviteStudentsActionViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Add", "Add students add button title");
}
std::string LVMConcreteInviteStudentsActionViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Add students cancel button title");
}
std::string LVMConcreteInviteStudentsActionViewModel::noStudentsText() const {
  return LVMLocalizedString("Waiting for Students…",
                            "Text displayed in the Add Students sheet while waiting for students to enroll in the class");
}
std::string LVMConcreteInviteStudentsActionViewModel::descriptionText() const {
  return LVMLocalizedString(
      "Ask your students to go to Lessonary in Settings or System Settings and enter the code to join this class.",
      "Add students action sheet instructional text. Here 'class' refers to a learning session.");
}
std::string LVMConcreteInviteStudentsActionViewModel::classInfoButtonAccessibilityLabel() const {
  return LVMLocalizedString("Beamcast class code",
                            "Accessibility label for Beamcast class code button in invitation sheet. Here 'class' refers "
                            "to a learning session.");
}
std::string LVMConcreteInviteStudentsActionViewModel::classInfoButtonToolTip() const {
  return LVMLocalizedString(
      "Beamcast class code",
      "Tooltip for Beamcast class code button in invitation sheet. Here 'class' refers to a learning session.");
}

// Off while an approval is under way, so the button cannot send a second one, and off when the
// chosen students have all left the list.
bool LVMConcreteInviteStudentsActionViewModel::isFinishButtonEnabled() const {
  return !addingStudents_ && selectedWaitingStudentCount() > 0;
}

// Like the setters below, announces real changes only, so a reset that writes the same value again
// does not wake the observers.
void LVMConcreteInviteStudentsActionViewModel::setDisplaySpinner(bool value) {
  if (value != displaySpinner_) setValueAnnouncing("displaySpinner", displaySpinner_, value);
}
void LVMConcreteInviteStudentsActionViewModel::setRunning(bool value) {
  if (value != running_) setValueAnnouncing("running", running_, value);
}
void LVMConcreteInviteStudentsActionViewModel::setAddingStudents(bool value) {
  if (value != addingStudents_) setValueAnnouncing("addingStudents", addingStudents_, value);
}
void LVMConcreteInviteStudentsActionViewModel::setPin(std::string pin) {
  if (pin != pin_) setValueAnnouncing("pin", pin_, std::move(pin));
}
void LVMConcreteInviteStudentsActionViewModel::setActionError(PFErrorRef error) {
  if (error != actionError_) setValueAnnouncing("actionError", actionError_, std::move(error));
}

// Shows the plain code when it cannot be read as a PIN.
std::string LVMConcreteInviteStudentsActionViewModel::localizedPIN() const {
  auto PIN = MXKLocalizedPIN::PINWithString(pin_);
  return PIN ? PIN->localizedValue() : pin_;
}

// The value lives in waitingStudents_ and not in a member of the sheet, so the change is announced
// by hand around the write. Both calls are needed for observers of this key and of the keys that
// depend on it, such as title. There is no test for equality: each call announces.
void LVMConcreteInviteStudentsActionViewModel::setClassMemberViewModels(std::vector<LVMClassMemberViewModelRef> viewModels) {
  willChangeValueForKey("classMemberViewModels");
  waitingStudents_->setClassMemberViewModels(std::move(viewModels));
  didChangeValueForKey("classMemberViewModels");
}

std::shared_ptr<const MXKZoomableCollectionViewState> LVMInviteWaitingStudents::zoomState() const {
  return std::make_shared<MXKZoomableCollectionViewState>();
}

const LVMObservableKeyTable& LVMInviteWaitingStudents::observableKeys() {
  using Waiting = LVMInviteWaitingStudents;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Waiting>()
                                                 .key("classMemberViewModels", &Waiting::classMemberViewModels)
                                                 .key("displayMode", &Waiting::displayMode)
                                                 .done("LVMInviteWaitingStudents");
  return table;
}

PFValue LVMInviteWaitingStudents::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// The set is empty because dependencies are declared in the table of observableKeys(); keys_ is
// told here which key is about to be observed.
std::set<std::string> LVMInviteWaitingStudents::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

void LVMConcreteInviteStudentsActionViewModel::clearSelectedClassMembers() { grid_->selectNoneItem()->select(); }

// Each screen that shows the sheet counts as one client and must pair this call with cancel(). The
// delegate is asked each time and ignores the request while a broadcast runs. Two starts and one
// cancel leave a count of 1, and the broadcast goes on.
void LVMConcreteInviteStudentsActionViewModel::startBroadcasting() {
  ++invitationClients_;
  if (auto delegate = delegate_.lock()) delegate->viewModelDidRequestToStartBroadcasting(*this);
}

void LVMConcreteInviteStudentsActionViewModel::addSelectedClassMembers() {
  // Frozen before the selection is handed over, so that it stays as approved. The provider lifts
  // the freeze when the operation finishes or the sheet is reset.
  grid_->setFrozen(true);
  if (auto delegate = delegate_.lock()) delegate->viewModelDidRequestToAddSelectedClassMembers(*this, grid_->selectedClassMembers());
}

void LVMConcreteInviteStudentsActionViewModel::cancel() {
  // The test keeps the count from falling below zero. A cancel without a matching start therefore
  // still reaches the delegate, which does nothing if no operation exists.
  if (invitationClients_ > 0) --invitationClients_;
  if (invitationClients_ != 0) return;
  if (auto delegate = delegate_.lock()) delegate->viewModelDidRequestToCancel(*this);
  secondaryContentViewModel()->disconnect();
}

const std::shared_ptr<LVMConcreteSecondaryContentViewModel>& LVMConcreteInviteStudentsActionViewModel::secondaryContentViewModel() {
  // Built on the first call and kept, so the view providing delegate must be set before that: it
  // is asked for its content only once. Without a delegate, or when it returns nothing, an empty
  // view controller takes its place if the primitives were given. The sheet must already be owned
  // by a shared pointer, since the class information gets a reference to it.
  if (secondaryContentViewModel_) return secondaryContentViewModel_;
  auto display = MXK::P()->UI()->display();
  auto remote = LVMConcreteRemoteSecondaryContentEndpointProvider::providerWithDisplayPrimitivesRequestPerformer(
      display, MXKStudentDaemonProxy::sharedProxy());
  auto local = LVMConcreteLocalSecondaryContentEndpointProvider::providerWithPrimitives(display);
  auto classInfo = std::make_shared<LVMConcreteClassInfoForInvitationSessionViewModel>(
      course_, sharedAs<LVMConcreteInviteStudentsActionViewModel>());
  std::shared_ptr<MXKViewController> content;
  if (auto delegate = viewProvidingDelegate())
    content = delegate->inviteStudentsActionViewModelWantsBeamcastClassInfoViewControllerForViewModel(*this, classInfo);
  if (!content && viewControllerPrimitives_) content = viewControllerPrimitives_->emptyViewController();
  secondaryContentViewModel_ =
      LVMConcreteSecondaryContentViewModel::viewModelWithViewControllerLocalEndpointProviderRemoteEndpointProvider(
          std::move(content), std::move(local), std::move(remote));
  return secondaryContentViewModel_;
}

std::shared_ptr<LVMSystemMenuElementPerforming> LVMConcreteInviteStudentsActionViewModel::targetForSystemMenuAction(
    const std::string& action) {
  // The sheet answers for this one action; null tells the caller that it is no target for another.
  // The menu's cancel is the counted one, so it gives up a single client.
  if (action != "cancel") return nullptr;
  return std::static_pointer_cast<LVMSystemMenuElementPerforming>(sharedAs<LVMConcreteInviteStudentsActionViewModel>());
}

void LVMConcreteInviteStudentsActionViewModel::performSystemMenuAction(const std::string& action) {
  if (action == "cancel") cancel();
}

const LVMObservableKeyTable& LVMConcreteInviteStudentsActionViewModel::observableKeys() {
  using Sheet = LVMConcreteInviteStudentsActionViewModel;
  // A getter that reads other observable values must list them here, or its observers miss
  // changes. The link lets a path go on into the grid: a new selection there reaches title and
  // isFinishButtonEnabled, and through the latter hasStateToLose.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Sheet>()
          .key("running", &Sheet::isRunning)
          .key("addingStudents", &Sheet::isAddingStudents)
          .key("displaySpinner", &Sheet::displaySpinner)
          .key("pin", &Sheet::pin)
          .key("classMemberViewModels", &Sheet::classMemberViewModels)
          // Made with the sheet and kept for its life.
          .key("backingClassMemberGridViewModel", &Sheet::classMemberGridViewModel)
          // Both count the selected students who still wait.
          .key("title", &Sheet::title, {"backingClassMemberGridViewModel.selectedClassMembers", "classMemberViewModels"})
          .key("isFinishButtonEnabled", &Sheet::isFinishButtonEnabled,
               {"addingStudents", "backingClassMemberGridViewModel.selectedClassMembers", "classMemberViewModels"})
          .key("hasStateToLose", &Sheet::hasStateToLose, {"isFinishButtonEnabled", "addingStudents"})
          .key("shouldHideEmptyStateLabel", &Sheet::shouldHideEmptyStateLabel, {"classMemberViewModels"})
          .link("backingClassMemberGridViewModel",
                [](const Sheet& sheet) -> PFObservable* { return sheet.grid_.get(); })
          .done("LVMConcreteInviteStudentsActionViewModel");
  return table;
}

PFValue LVMConcreteInviteStudentsActionViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteInviteStudentsActionViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// ---------------------------------------------------------------------------
// The broadcast

std::shared_ptr<LVMConcreteInviteStudentsActionViewModelProvider> LVMConcreteInviteStudentsActionViewModelProvider::make(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, std::shared_ptr<MXKCourse> course,
    std::shared_ptr<LVMSystemMenuViewModel> systemMenuViewModel,
    std::shared_ptr<MXKViewControllerPrimitives> viewControllerPrimitives) {
  // The course is copied into the provider here because the next statement moves it into the
  // sheet.
  auto provider = std::make_shared<LVMConcreteInviteStudentsActionViewModelProvider>(std::move(daemonProxy), course);
  provider->viewModel_ = LVMConcreteInviteStudentsActionViewModel::make(std::move(course), std::move(systemMenuViewModel),
                                                                        std::move(viewControllerPrimitives));
  provider->viewModel_->setPin(LVMConcreteInviteStudentsActionViewModel::kInitialPIN);
  // Needs the finished shared pointer, so it cannot be done in the constructor. The sheet locks
  // its delegate at each use, so whoever wants the requests answered must keep the provider alive.
  provider->viewModel_->setDelegate(
      std::static_pointer_cast<LVMConcreteInviteStudentsActionViewModelDelegate>(provider));
  return provider;
}

LVMConcreteInviteStudentsActionViewModelProvider::LVMConcreteInviteStudentsActionViewModelProvider(
    std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy, std::shared_ptr<MXKCourse> course)
    : LVMViewModelProvider(std::move(daemonProxy)), course_(std::move(course)) {}

// The sheet may outlive its provider. Cancelling here ends the broadcast, the pending spinner and
// the observation along with the object that handles them.
LVMConcreteInviteStudentsActionViewModelProvider::~LVMConcreteInviteStudentsActionViewModelProvider() {
  if (invitedMembersObservation_) invitedMembersObservation_->cancel();
  if (spinnerTimer_) spinnerTimer_->cancel();
  if (inviteOperation_) inviteOperation_->cancel();
}

std::string LVMConcreteInviteStudentsActionViewModelProvider::randomPasscode() {
  PFErrorRef error;
  auto PIN = MXKLocalizedPIN::randomPINWithDigitCount(4, &error);
  // A code that cannot be drawn stops at this assertion and is not shown as an error in the sheet;
  // the error is fetched for the message only.
  PF_ASSERT(PIN != nullptr, "The kernel gave no random bytes for an invitation code: %@", PFVerboseDescription(error));
  return PIN->stringValue();
}

void LVMConcreteInviteStudentsActionViewModelProvider::resetAddStudentsAction() {
  // Moving the operation out empties the member before the cancel. When the old operation then
  // reports its end, inviteOperationDidFinish() finds that it is not the current one and leaves
  // the new broadcast's state alone.
  if (auto operation = std::move(inviteOperation_)) operation->cancel();
  queue_ = std::make_shared<KXTOperationQueue>();
  if (auto observation = std::move(invitedMembersObservation_)) observation->cancel();
  // A new controller starts without the students of the previous broadcast. The observation of the
  // old one has to go first, or its changes would still refresh the sheet.
  invitedClassMembersController_ = MXKInvitedClassMembersController::initWithDaemonProxy(daemonProxy());
  viewModel_->setAddingStudents(false);
  viewModel_->setPin(randomPasscode());
  viewModel_->setRunning(false);
  viewModel_->setActionError(nullptr);
  viewModel_->setDisplaySpinner(false);
  viewModel_->clearSelectedClassMembers();
  viewModel_->classMemberGridViewModel()->setFrozen(false);
  // Filled once by hand, because the observer below is attached afterwards and reports later
  // changes.
  updateViewModelWithClassMembers();
  auto weak = weakAs<LVMConcreteInviteStudentsActionViewModelProvider>();
  invitedMembersObservation_ = invitedClassMembersController_->addObserver("classMembers", 0, [weak](const PFKeyValueChange&) {
    auto self = weak.lock();
    // While students are being added the grid stays as the teacher chose.
    if (self && !self->viewModel_->isAddingStudents()) self->updateViewModelWithClassMembers();
  });
}

void LVMConcreteInviteStudentsActionViewModelProvider::updateViewModelWithClassMembers() {
  std::vector<LVMClassMemberViewModelRef> viewModels;
  for (const auto& member : invitedClassMembersController_->classMembers()) {
    // Set on the member itself, before its view model is made. The whole list is replaced each
    // time, so a student who has left drops out and no members give an empty list.
    member->setOnline(true);
    viewModels.push_back(LVMConcreteClassMemberViewModel::initWithClassMemberCourseDaemonProxy(member, course_, daemonProxy()));
  }
  viewModel_->setClassMemberViewModels(std::move(viewModels));
}

void LVMConcreteInviteStudentsActionViewModelProvider::viewModelDidRequestToStartBroadcasting(
    LVMConcreteInviteStudentsActionViewModel& viewModel) {
  // A second screen joins the broadcast that runs.
  if (viewModel.isRunning()) return;
  // Must come first: it sets running to false and draws the code that the request reads below.
  // Doing it after setRunning(true) would mark the new broadcast as stopped.
  resetAddStudentsAction();
  viewModel_->setRunning(true);
  auto request = std::make_shared<MXKBroadcastCourseInvitationRequest>();
  request->setHandlesNotifications(true);
  request->setPin(viewModel_->pin());
  inviteOperation_ = daemonProxy()->operationForRequest(request);
  inviteOperation_->setNotificationDelegate(
      std::static_pointer_cast<KXTTaskOperationNotificationDelegate>(sharedAs<LVMConcreteInviteStudentsActionViewModelProvider>()));
  // The notification delegate and the finish handler are both in place before the operation is
  // queued, so that neither an early notification nor an early end is missed.
  lvm_whenOperationFinished(*inviteOperation_, *this, &LVMConcreteInviteStudentsActionViewModelProvider::inviteOperationDidFinish);
  queue_->addOperation(inviteOperation_);
}

void LVMConcreteInviteStudentsActionViewModelProvider::viewModelDidRequestToAddSelectedClassMembers(
    LVMConcreteInviteStudentsActionViewModel&, const std::vector<LVMClassMemberViewModelRef>& members) {
  // From here the observer set in resetAddStudentsAction() leaves the list as it is, and the
  // finish button is off.
  viewModel_->setAddingStudents(true);
  auto weak = weakAs<LVMConcreteInviteStudentsActionViewModelProvider>();
  // The spinner waits for kSpinnerDelay, so an approval that completes sooner shows none:
  // inviteOperationDidFinish() cancels the timer.
  spinnerTimer_ = PFRunLoop::main().scheduleTimer(kSpinnerDelay, [weak] {
    if (auto self = weak.lock()) self->viewModel_->setDisplaySpinner(true);
  });
  PFValue::Array approved;
  for (const auto& member : members) approved.emplace_back(member->studentIdentifier());
  // The approval goes to the running broadcast as a notification and not as a new request, so its
  // outcome arrives through that operation's end.
  if (inviteOperation_)
    inviteOperation_->postNotificationWithName(MXKBroadcastCourseInvitationCommitChangesNotificationName,
                                               {{MXKBroadcastCourseInvitationApprovedStudentIdentifiersUserInfoKey,
                                                 PFValue(std::move(approved))}});
}

void LVMConcreteInviteStudentsActionViewModelProvider::viewModelDidRequestToCancel(LVMConcreteInviteStudentsActionViewModel&) {
  // The member is kept, unlike in resetAddStudentsAction(): inviteOperationDidFinish() must
  // recognise the operation as the current one to return the sheet to rest.
  if (inviteOperation_) inviteOperation_->cancel();
}

void LVMConcreteInviteStudentsActionViewModelProvider::taskOperationDidPostNotificationWithNameUserInfo(
    const std::shared_ptr<KXTRemoteTaskOperation>&, const std::string& name, const PFValue::Dictionary& userInfo) {
  PF_ASSERT_MAIN_THREAD();
  if (name != MXKBroadcastCourseInvitationInvitedStudentsDidChangeNotificationName || !invitedClassMembersController_) return;
  // The reported identifiers replace the earlier ones as a whole. A missing key or a value that is
  // no array gives an empty list, and entries that are not strings are skipped: "a", 7, "b" yields
  // "a" and "b". The sheet is not touched here; it follows through the observer of the
  // controller's classMembers.
  std::vector<std::string> identifiers;
  auto found = userInfo.find(MXKBroadcastCourseInvitationStudentIdentifiersUserInfoKey);
  if (found != userInfo.end())
    if (const auto* array = found->second.arrayValue())
      for (const auto& entry : *array)
        if (const auto* identifier = entry.stringValue()) identifiers.push_back(*identifier);
  invitedClassMembersController_->setInvitedStudentIdentifiers(std::move(identifiers));
}

void LVMConcreteInviteStudentsActionViewModelProvider::inviteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  // A broadcast replaced by a newer one ends without touching the sheet.
  if (operation != inviteOperation_) return;
  inviteOperation_ = nullptr;
  // Lowered before the identifiers are cleared below, so the observer no longer holds changes
  // back.
  viewModel_->setAddingStudents(false);
  // Without this, a timer still pending would turn the spinner on after the broadcast has ended.
  if (auto timer = std::move(spinnerTimer_)) timer->cancel();
  // The teacher's cancel ends the broadcast with a cancellation, which is
  // no failure to show.
  if (auto error = operation->error(); error && !error->isErrorWithDomainCode(KXTErrorDomain, KXTErrorCancelled)) {
    // This code alone is also logged; other failures are only shown in the sheet.
    if (error->isErrorWithDomainCode(KXTErrorDomain, 502))
      lvm_lessonaryGeneral().error("Invitation operation did fail with error %{public}@", PFVerboseDescription(error));
    viewModel_->setActionError(error);
  } else {
    viewModel_->setActionError(nullptr);
  }
  // Lets the next startBroadcasting() through, which then begins with a fresh code.
  viewModel_->setRunning(false);
  viewModel_->setDisplaySpinner(false);
  viewModel_->classMemberGridViewModel()->setFrozen(false);
  if (!invitedClassMembersController_) return;
  // The invitations ended with the broadcast, so nobody is waiting any more.
  invitedClassMembersController_->setInvitedStudentIdentifiers(std::vector<std::string>{});
  // Changes held back while adding are not told again: show the list now.
  updateViewModelWithClassMembers();
}

// ---------------------------------------------------------------------------
// The class information

LVMConcreteClassInfoForInvitationSessionViewModel::LVMConcreteClassInfoForInvitationSessionViewModel(
    std::shared_ptr<MXKCourse> course, std::shared_ptr<LVMConcreteInviteStudentsActionViewModel> sheet)
    : course_(course ? course->copy() : nullptr), sheet_(sheet) {
  PF_PARAMETER_ASSERT(course_ != nullptr);
}

LVMConcreteClassInfoForInvitationSessionViewModel::~LVMConcreteClassInfoForInvitationSessionViewModel() = default;

std::string LVMConcreteClassInfoForInvitationSessionViewModel::title() const {
  // Spaces and tabs are cut from both ends, those inside stay. For "  Art 2 " first is 2 and last
  // is 6, so 5 characters remain: "Art 2". A missing, empty or blank name finds no first character
  // and becomes an empty string; without that test substr() would throw, as its start would lie
  // past the end.
  std::string name = course_->courseName().value_or("");
  const auto first = name.find_first_not_of(" \t");
  const auto last = name.find_last_not_of(" \t");
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  return PFFormat(LVMLocalizedString("Welcome to %@", "Greeting, format specifier is the name of the class"), name);
}

std::string LVMConcreteClassInfoForInvitationSessionViewModel::subtitle() const {
  return LVMLocalizedString("Go to Lessonary in Settings or System Settings and enter the following code to join this class.",
                            "Instructions to join a class. Here 'class' refers to a learning session.");
}

std::shared_ptr<const MXKCourseMascot> LVMConcreteClassInfoForInvitationSessionViewModel::mascot() const {
  return MXKCourseMascot::mascotWithImageName(course_->courseMascotImageName().value_or(""));
}

std::shared_ptr<const MXKCourseBackground> LVMConcreteClassInfoForInvitationSessionViewModel::background() const {
  return MXKCourseBackground::backgroundForName(course_->courseBackgroundName().value_or(""));
}

std::string LVMConcreteClassInfoForInvitationSessionViewModel::invitationPin() const {
  // The sheet keeps the secondary content made with this object, so a strong reference back could
  // keep both alive for good. Once the sheet is gone the code reads as empty.
  auto sheet = sheet_.lock();
  return sheet ? sheet->localizedPIN() : std::string();
}

const LVMObservableKeyTable& LVMConcreteClassInfoForInvitationSessionViewModel::observableKeys() {
  using Info = LVMConcreteClassInfoForInvitationSessionViewModel;
  // The path starts with the name of the link below, and the two must match. Through it each new
  // code of the sheet refreshes the displayed one, although this object stores no code itself.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Info>()
          .key("invitationPin", &Info::invitationPin, {"inviteStudentsViewModel.pin"})
          // The sheet that made this information; it lives while it is shown.
          .link("inviteStudentsViewModel",
                [](const Info& info) -> PFObservable* { return info.sheet_.lock().get(); })
          .done("LVMConcreteClassInfoForInvitationSessionViewModel");
  return table;
}

PFValue LVMConcreteClassInfoForInvitationSessionViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassInfoForInvitationSessionViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
