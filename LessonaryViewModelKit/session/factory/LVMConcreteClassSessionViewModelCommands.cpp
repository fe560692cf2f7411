// The class-session view model's commands that act on members and groups
// without an action view model: lookups, the selection as a group, the
// teacher's groups, sharing dropped files, removing and disconnecting
// students, stopping a cast, and the shared links at the end of a class.

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteDestructiveAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteTextFieldAlertViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMConcreteClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "LessonaryViewModelKit/session/alerts/LVMStudentActionAlertViewModels.h"
#include "LessonaryViewModelKit/session/factory/LVMConcreteClassSessionViewModel.h"
#include "LessonaryViewModelKit/session/shared_links/LVMSharedLinkAggregator.h"
#include "MentorixKit/client/MXKClassMembersController.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "MentorixKit/protocol/MXKSharingRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/requests/LSKSetBeamcastRouteRequest.h"

// Resolves the class's selection between its two forms, turns it into a group, and carries out the
// group, sharing, removal and shared-link commands on it. The selection controller holds the
// selection as class members while the window's parts work with member view models; the
// student-device pair identifier is the key that joins the two, so the lookups go through it. Work
// on devices or the course becomes an operation, which is either put on the background queue here
// or handed to the presenting delegate with the share command it belongs to. Alerts and prompts
// also go out through present(), and their callbacks hold this object weakly, so one answered
// after the window is gone does nothing. Editing a group spans the groups list, the grid and the
// sidebar, which have to be switched over and back together.
LVM_LOCALIZED_TABLE("Localizable", {
  {"New Group", "New Group"}, {"Enter a name for this group.", "Enter a name for this group."}, {"Name", "Name"},
  {"Rename Group", "Rename Group"}, {"Rename this group.", "Rename this group."}, {"Action Failed", "Action Failed"},
  {"An internal error occurred.", "An internal error occurred."},
  {"Failed to Remove Student", "Failed to Remove Student"}, {"Failed to Remove Students", "Failed to Remove Students"},
});

using ViewModel = LVMConcreteClassSessionViewModel;

namespace lvm_session_commands {

// Two missing pairs do not count as the same: a member without a pair matches nothing, not even
// another member without one.
bool samePair(const MXKStudentDevicePairIdentifierRef& a, const MXKStudentDevicePairIdentifierRef& b) {
  return a && b && a->isEqual(*b);
}

}  // namespace lvm_session_commands

using namespace lvm_session_commands;

// Selection and lookup.

ViewModel::MemberViewModels ViewModel::selectedClassMembers() const {
  MemberViewModels viewModels;
  // The result follows the selection controller's order. A selected member whose pair has no
  // listed view model is left out, so the result can be shorter than the selection.
  for (const auto& member : selectionController_->selectedClassMembers())
    if (auto viewModel = classMemberViewModelForStudentDevicePairIdentifier(member->studentDevicePairIdentifier()))
      viewModels.push_back(viewModel);
  return viewModels;
}

// The view models are resolved to the controller's members by pair first, so one whose pair the
// controller no longer knows is dropped from the new selection.
void ViewModel::setSelectedClassMembers(const MemberViewModels& viewModels) {
  selectionController_->setSelectedClassMembers(classMembersFromClassMemberViewModels(viewModels));
}

void ViewModel::setSelectedStudentDevicePairIdentifiers(const std::vector<MXKStudentDevicePairIdentifierRef>& identifiers) {
  selectionController_->setSelectedClassMembers(classMembersForStudentDevicePairIdentifiers(identifiers));
}

// Goes by pair instead of taking each view model's backing member, so the result holds what the
// members controller has now. Entries must not be null; the result may be shorter than the input.
std::vector<MXKClassMemberRef> ViewModel::classMembersFromClassMemberViewModels(const MemberViewModels& viewModels) const {
  std::vector<MXKStudentDevicePairIdentifierRef> identifiers;
  for (const auto& viewModel : viewModels) identifiers.push_back(viewModel->studentDevicePairIdentifier());
  return classMembersForStudentDevicePairIdentifiers(identifiers);
}

// Keeps the order of the identifiers and does not remove repeats. Null identifiers and ones the
// controller has no member for are skipped, so do not match results to the input by index.
std::vector<MXKClassMemberRef> ViewModel::classMembersForStudentDevicePairIdentifiers(
    const std::vector<MXKStudentDevicePairIdentifierRef>& identifiers) const {
  std::vector<MXKClassMemberRef> members;
  const auto& controller = classSessionController_->classMembersController();
  for (const auto& identifier : identifiers)
    if (auto member = identifier ? controller->classMemberForStudentDevicePairIdentifier(*identifier) : nullptr)
      members.push_back(member);
  return members;
}

// Scans the shown member list and returns the first match. A null identifier gives null, because
// samePair needs both sides.
ViewModel::MemberViewModelRef ViewModel::classMemberViewModelForStudentDevicePairIdentifier(
    const MXKStudentDevicePairIdentifierRef& identifier) const {
  for (const auto& viewModel : memberList_.array())
    if (samePair(viewModel->studentDevicePairIdentifier(), identifier)) return viewModel;
  return nullptr;
}

// Returns a list because the key is the student alone, not the student-device pair. It reads the
// session controller's members, not the view model list.
std::vector<MXKClassMemberRef> ViewModel::classMembersWithStudentIdentifier(const std::string& studentIdentifier) const {
  std::vector<MXKClassMemberRef> members;
  for (const auto& member : classSessionController_->classMembers())
    if (member->studentIdentifier() == studentIdentifier) members.push_back(member);
  return members;
}

std::shared_ptr<MXKStudentGroup> ViewModel::groupWithIdentifier(const std::string& identifier) const {
  return classSessionController_->groupWithIdentifier(identifier);
}

// Walks the member list rather than the set, so the result is in list order. Identifiers with no
// listed member are ignored, and view models sharing a student identifier are all included.
ViewModel::MemberViewModels ViewModel::sanitizedSelectedMembersWithIdentifiers(const std::set<std::string>& studentIdentifiers) const {
  MemberViewModels viewModels;
  for (const auto& viewModel : memberList_.array())
    if (studentIdentifiers.count(viewModel->studentIdentifier())) viewModels.push_back(viewModel);
  return viewModels;
}

std::vector<MXKClassMemberRef> ViewModel::classMembersForCurrentSelection() const {
  return selectionController_->selectedClassMembers();
}

// Stands for the current selection, unlike shownGroupViewModel(), which is the groups list's
// choice. Unless the selection covers the whole shown list, the group is built anew on each call.
LVMConcreteGroupViewModelRef ViewModel::selectedGroupViewModel() const {
  return groupViewModelForClassMembers(classMembersForCurrentSelection());
}

LVMConcreteGroupViewModelRef ViewModel::groupViewModelForClassMembers(const std::vector<MXKClassMemberRef>& members) const {
  // Compares the lists as sets of pair descriptions, so order and repeats do not matter and
  // members without a pair do not count. With A, B and C shown, a selection of C, A, B equals the
  // whole list and yields a copy of the shown group; A and B alone yield a new group.
  auto pairsOf = [](const std::vector<MXKClassMemberRef>& list) {
    std::set<std::string> pairs;
    for (const auto& member : list)
      if (member->studentDevicePairIdentifier()) pairs.insert(member->studentDevicePairIdentifier()->description());
    return pairs;
  };
  // The whole shown list is the shown group itself.
  if (const auto& shown = groups_->selectedViewModel(); shown && pairsOf(members) == pairsOf(selectionController_->classMembers()))
    return shown->copy();
  std::optional<std::string> name;
  // A single member lends the group its name, or an empty name if it has no listed view model. Any
  // other count, zero included, takes the general selection text.
  if (members.size() == 1) {
    auto viewModel = classMemberViewModelForStudentDevicePairIdentifier(members.front()->studentDevicePairIdentifier());
    name = viewModel ? viewModel->name() : std::string();
  } else {
    name = LVMLocalizedStringFromTable("Selection", "Plural", "Class session view model selection (plural)");
  }
  // The group gets a fresh identifier each time, so two calls with the same selection give groups
  // that cannot be matched by identifier.
  auto group = std::make_shared<MXKSmartStudentGroup>(PFUUID::UUID().UUIDString(), selectionController_->classSessionController()->courseIdentifier(),
                                                      name, members, selectionController_->platform());
  auto viewModel = LVMConcreteGroupViewModel::initWithStudentGroup(group, classSessionController_, course());
  viewModel->setSingleSelectionBasedGroup(members.size() == 1);
  return viewModel;
}

// Groups.

void ViewModel::showTextPrompt(std::shared_ptr<LVMConcreteTextFieldAlertViewModel> prompt) {
  // The lambda captures the prompt by reference, so it is only valid while this call runs; a
  // delegate that shows the prompt later has to keep its own reference.
  present([&](auto& delegate, auto& self) { delegate.classSessionViewModelWantsPresentTextPromptAlert(self, prompt); });
}

namespace lvm_session_commands {

// The predicate accepts a name only if something is left after trimming: "   " is refused, " Maths
// " passes. The trimmed text is used for that test alone; success receives the text as the alert
// hands it over.
std::shared_ptr<LVMConcreteTextFieldAlertViewModel> groupNamePrompt(std::string title, std::string subtitle,
                                                                    std::string initialText,
                                                                    std::function<void(const std::string&)> success) {
  return std::make_shared<LVMConcreteTextFieldAlertViewModel>(
      std::move(title), std::move(subtitle), LVMLocalizedString("Name", "Placeholder in text field in group creation view"),
      std::move(initialText), false, true, [](const std::string& text) { return !PFStringByTrimmingWhitespace(text).empty(); },
      [success = std::move(success)](const std::string& text) { success(text); }, nullptr);
}

}  // namespace lvm_session_commands

// The prompt may stay open longer than the window lives, so it holds the view model weakly; a name
// confirmed after that creates nothing.
void ViewModel::createNewGroup() {
  std::weak_ptr<ViewModel> weak = sharedAs<ViewModel>();
  showTextPrompt(groupNamePrompt(LVMLocalizedString("New Group", "Title for group creation view"),
                                 LVMLocalizedString("Enter a name for this group.", "Subtitle for group creation view"), "",
                                 [weak](const std::string& name) {
                                   if (auto self = weak.lock()) self->createNewGroupWithName(name);
                                 }));
}

// The rest happens in the callback, once the groups list reports the group as created. It takes
// the new group to be the list's selected one by then, since both branches work on the selected
// group.
void ViewModel::createNewGroupWithName(const std::string& name) {
  std::weak_ptr<ViewModel> weak = sharedAs<ViewModel>();
  groups_->createNewEmptyGroupWithName(name, [weak](bool created) {
    auto self = weak.lock();
    if (!self || !created) return;
    const auto& grid = self->classMemberGridViewModel();
    // Students already being picked in the grid become the new group's members at once: with three
    // picked, the group starts with three. With no selection under way, the teacher is taken into
    // editing the empty group instead.
    if (grid->isSelecting()) {
      std::vector<MXKClassMemberRef> members;
      for (const auto& viewModel : grid->selectedClassMembers()) members.push_back(viewModel->backingClassMember());
      if (const auto& group = self->groups_->selectedViewModel()) group->updateGroupWithClassMembers(members);
      // Ends the selection only after the picked members have been read from the grid.
      grid->cancelSelection();
    } else {
      self->beginEditingSelectedGroupWithCompletion(nullptr);
    }
  });
}

// Opens the prompt with the present name filled in. The group is held weakly, so a rename
// confirmed after it is gone is dropped; a null group opens no prompt.
void ViewModel::renameGroup(const LVMConcreteGroupViewModelRef& group) {
  if (!group) return;
  std::weak_ptr<LVMConcreteGroupViewModel> weakGroup = group;
  showTextPrompt(groupNamePrompt(LVMLocalizedString("Rename Group", "Title for group renaming view"),
                                 LVMLocalizedString("Rename this group.", "Subtitle for group creation view"),
                                 group->groupName(), [weakGroup](const std::string& name) {
                                   if (auto target = weakGroup.lock()) target->updateGroupWithName(name);
                                 }));
}

void ViewModel::beginEditingSelectedGroupWithCompletion(std::function<void(bool confirmed)> completion) {
  // A strong copy that the callback keeps: the edit is written to the group it began with, even if
  // another one is selected in the groups list meanwhile.
  auto group = groups_->selectedViewModel();
  // With no group selected nothing starts and the completion is not called, so callers must not
  // wait for it.
  if (!group) return;
  const auto& grid = classMemberGridViewModel();
  // The grid has to show all students before the selection starts, so that students outside the
  // group can be added; the group's present members are then preselected.
  grid->updateWithClassMemberProvider(groups_->allStudentsGroupViewModel());
  if (compact_) present([](auto& delegate, auto& self) { delegate.classSessionViewModelWantsDismissSidebar(self); });
  sidebarViewModel()->setIsEditingSelectedGroup(true);
  std::weak_ptr<ViewModel> weak = sharedAs<ViewModel>();
  grid->startSelectingWithPreselectedMembersIsCancelableCompletion(
      group->classMemberViewModels(), true, [weak, group, completion = std::move(completion)](bool confirmed) {
        auto self = weak.lock();
        if (!self) return;
        // Cleared on confirm and on cancel alike, otherwise the sidebar would stay in its editing
        // state.
        self->sidebarViewModel()->setIsEditingSelectedGroup(false);
        const auto& grid = self->classMemberGridViewModel();
        // The picked members replace the group's whole membership: a group of A and B confirmed
        // with B and C picked becomes B and C. On cancel the group is left as it was.
        if (confirmed) {
          std::vector<MXKClassMemberRef> members;
          for (const auto& viewModel : grid->selectedClassMembers()) members.push_back(viewModel->backingClassMember());
          group->updateGroupWithClassMembers(members);
        }
        // Puts the grid back on the edited group in both cases. It comes after the picked members
        // are read, because it replaces the list they were picked from.
        grid->updateWithClassMemberProvider(group);
        if (completion) completion(confirmed);
      });
}

// Works on the group that stands for the selection: a copy of the shown group when the whole list
// is selected, otherwise one made on the spot. Nothing is deleted unless that group reports itself
// modifiable.
void ViewModel::removeSelectedGroup() {
  auto group = selectedGroupViewModel();
  if (group && group->isModifiable()) group->deleteGroupWithCompletion(nullptr);
}

// Sharing.

void ViewModel::shareURLsToGroup(const std::vector<PFURL>& urls, const LVMConcreteGroupViewModelRef& group) {
  // An empty list of URLs is reported to the teacher, while a missing group or one with nobody
  // online ends the command silently.
  if (urls.empty()) return presentErrorForShareURLs();
  if (!group) return;
  std::vector<MXKClassMemberRef> targets;
  // Only members online at this moment are targets: of five members with two offline, three are
  // sent the files.
  for (const auto& viewModel : group->classMemberViewModels())
    if (const auto& member = viewModel->backingClassMember(); member && member->isOnline()) targets.push_back(member);
  if (targets.empty()) return;
  std::shared_ptr<KXTOperation> operation =
      classSessionController_->operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(urls, false, targets,
                                                                                                      courseIdentifier_);
  const auto& studentGroup = group->studentGroup();
  // The operation is not queued here; it goes to the presenting delegate together with the group
  // it is for.
  present([&](auto& delegate, auto& self) {
    delegate.classSessionViewModelWantsPerformShareOperationOnGroup(self, operation, studentGroup);
  });
}

// The same rules as for a group, with one target: no URLs raises the error alert, a null or
// offline member is ignored.
void ViewModel::shareURLsToClassMember(const std::vector<PFURL>& urls, const MXKClassMemberRef& member) {
  if (urls.empty()) return presentErrorForShareURLs();
  if (!member || !member->isOnline()) return;
  std::shared_ptr<KXTOperation> operation =
      classSessionController_->operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(urls, false, {member},
                                                                                                      courseIdentifier_);
  present([&](auto& delegate, auto& self) {
    delegate.classSessionViewModelWantsPerformShareOperationOnClassMember(self, operation, member);
  });
}

void ViewModel::presentErrorForShareURLs() {
  auto alert = std::make_shared<LVMConcreteErrorAlertViewModel>(
      LVMLocalizedString("Action Failed", "Action Failed progress description"),
      LVMLocalizedString("An internal error occurred.", "Error that occurs when Sharing fails due to outstanding share operation."),
      [] {});
  present([&](auto& delegate, auto& self) { delegate.classSessionViewModelWantsPresentErrorAlert(self, alert); });
}

// Removal and disconnection.

void ViewModel::presentDestructiveAlert(std::shared_ptr<LVMAlertViewModel> alert, std::function<void()> action) {
  // The action is not run here but travels inside the alert's view model, so what it captures must
  // stay valid until the teacher answers.
  auto destructive = std::make_shared<LVMConcreteDestructiveAlertViewModel>(std::move(alert), std::move(action));
  present([&](auto& delegate, auto& self) { delegate.classSessionViewModelWantsPresentDestructiveAlert(self, destructive); });
}

// Has two outcomes: with a modifiable group shown it rewrites that group's membership at once,
// otherwise it asks first and then deletes the members from the course.
void ViewModel::removeClassMembers(const MemberViewModels& viewModels) {
  auto members = classMembersFromClassMemberViewModels(viewModels);
  // Callers must pass at least one view model whose pair the controller still knows; the check is
  // on the resolved members, not on the input.
  PF_ASSERT(!members.empty(), "Expected to be removing at least one student");
  // While a teacher-created group is shown the students leave that group,
  // not the class: a part of the group picked must not delete students.
  if (const auto& shown = groups_->selectedViewModel(); shown && shown->isModifiable()) {
    // The group is updated with a complete list, so the ones who stay are collected: removing B
    // and D from A, B, C, D writes back A and C. A member without a pair matches nobody and stays.
    std::vector<MXKClassMemberRef> remaining;
    for (const auto& viewModel : shown->classMemberViewModels()) {
      const auto& member = viewModel->backingClassMember();
      const bool removed = std::any_of(members.begin(), members.end(), [&](const MXKClassMemberRef& gone) {
        return samePair(gone->studentDevicePairIdentifier(), member->studentDevicePairIdentifier());
      });
      if (!removed) remaining.push_back(member);
    }
    return shown->updateGroupWithClassMembers(remaining);
  }
  // A set, so two students with the same full name appear once, and a member without a full name
  // contributes an empty string.
  std::set<std::string> names;
  for (const auto& member : members) names.insert(member->fullName().value_or(""));
  std::weak_ptr<ViewModel> weak = sharedAs<ViewModel>();
  const std::size_t count = viewModels.size();
  // The members are captured by value: the students removed are those resolved when the alert was
  // made, whatever is selected by the time it is confirmed.
  presentDestructiveAlert(std::make_shared<LVMConcreteRemoveStudentsAlertViewModel>(std::move(names)), [weak, members, count] {
    auto self = weak.lock();
    if (!self) return;
    auto operation = self->classSessionController_->operationToDeleteClassMembers(members);
    // Registered before the operation is queued, so a quick finish cannot be missed.
    operation->addTargetSelectorForOperationEvents(
        self,
        [weak, count](const std::shared_ptr<KXTOperation>& finished) {
          if (auto owner = weak.lock()) owner->deleteClassMemberOperationDidFinish(finished, count);
        },
        KXTOperationEventFinished);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  });
}

// Success needs no message here. A failure is logged and goes to the error delegate, not to the
// presenting delegate that shows the other alerts.
void ViewModel::deleteClassMemberOperationDidFinish(const std::shared_ptr<KXTOperation>& operation, std::size_t memberCount) {
  auto error = operation->error();
  if (!error) return;
  mxk_lessonaryGeneral().error("Failed to delete student %{public}@", error->verboseDescription());
  auto alert = errrorAlertForFailingToDeleteClassMembersWithErrorMemberCount(error, memberCount);
  if (auto delegate = errorDelegate_.lock()) delegate->classSessionViewModelEncounteredError(*this, alert);
}

// Only a count of exactly 1 takes the singular title. Static, so the alert can be built without a
// running class.
std::shared_ptr<LVMErrorAlertViewModel> ViewModel::errrorAlertForFailingToDeleteClassMembersWithErrorMemberCount(
    const PFErrorRef& error, std::size_t memberCount) {
  auto title = memberCount == 1
                   ? LVMLocalizedString("Failed to Remove Student",
                                        "Title of error alert when failing to remove a single student from a course")
                   : LVMLocalizedString("Failed to Remove Students",
                                        "Title of error alert when failing to remove several students from a course");
  return std::make_shared<LVMConcreteErrorAlertViewModel>(std::move(title), MXKPlatformLocalizedErrorDescription(error), [] {});
}

void ViewModel::classSessionNavigationToolbarViewModelDidSelectDisconnect(Toolbar&) {
  std::set<std::string> names;
  // The alert names online students only; offline ones in the selection are left out of the text.
  for (const auto& member : classMembersFromClassMemberViewModels(selectedClassMembers()))
    if (member->isOnline()) names.insert(member->fullName().value_or(""));
  auto group = selectedGroupViewModel();
  std::weak_ptr<ViewModel> weak = sharedAs<ViewModel>();
  presentDestructiveAlert(
      std::make_shared<LVMConcreteDisconnectStudentsAlertViewModel>(std::move(names), group ? group->studentGroup() : nullptr),
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        // The selection is read again when the teacher confirms, so the requests follow what is
        // selected then.
        for (const auto& viewModel : self->selectedClassMembers()) {
          // Only remote members get a request, one for each device, since the request carries a
          // single device identifier.
          if (!viewModel->isRemote()) continue;
          auto request = std::make_shared<MXKDisconnectDeviceRequest>();
          request->setDeviceIdentifier(viewModel->deviceIdentifier());
          // The performer may return no operation for a request; that device is then skipped and
          // the loop goes on.
          if (auto operation = self->services_.requestPerformer->operationForRequest(request))
            KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
        }
      });
}

// The request is sent as constructed, with no route set on it. A null member, or no operation from
// the controller, ends the command quietly.
void ViewModel::stopBeamcastingClassMember(const MXKClassMemberRef& member) {
  if (!member) return;
  auto request = std::make_shared<LSKSetBeamcastRouteRequest>();
  if (auto operation = selectionController_->classSessionController()->operationToPerformRequestOnClassMember(request, *member))
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// Shared links.

void ViewModel::deleteAllSharedLinks() {
  // Collects the links the aggregator holds now. Links without an identifier cannot be named in
  // the request and are passed over.
  std::set<PFUUID> identifiers;
  for (const auto& link : sharedLinkAggregator_->sharedLinks())
    if (link->identifier()) identifiers.insert(*link->identifier());
  auto request = std::make_shared<MXKDeleteSharedLinksRequest>();
  request->setLinkIdentifiers(identifiers);
  // The request goes to the daemon, not to the class session; without a daemon proxy nothing is
  // sent. An empty set of identifiers does not stop it.
  if (auto operation = services_.daemonProxy ? services_.daemonProxy->operationForRequest(request) : nullptr)
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void ViewModel::endClassWithHandlerHasUnreadLinks(const std::function<void()>& handler, bool* hasUnreadLinks) {
  // Read once, so the flag and the decision to run the handler agree. With 2 unread the flag is
  // true and the handler is left to the caller; with 0 the flag is false and the handler runs
  // before this returns. The flag is written first, so the handler can already rely on it.
  const auto unread = sharedLinkAggregator_->unreadCount();
  if (hasUnreadLinks) *hasUnreadLinks = unread != 0;
  if (unread == 0 && handler) handler();
}

// Sidebar requests.



void ViewModel::classSessionSidebarViewModelWantsOpenLiveAgendaDocument(Sidebar&, const std::shared_ptr<LVMLiveAgendaDocument>& document) {
  // The document is opened before the window is summoned.
  whiteboard_->openLiveAgendaDocument(document);
  whiteboard_->summonAgendaWindow();
}
void ViewModel::classSessionSidebarViewModelWantsShareURLsToGroup(Sidebar&, const std::vector<std::string>& urls,
                                                                  const LVMConcreteGroupViewModelRef& group) {
  std::vector<PFURL> parsed;
  // Text that does not parse as a URL is dropped: of three strings with one malformed, two are
  // shared. If none parses, the empty list makes shareURLsToGroup show its error alert.
  for (const auto& text : urls)
    if (auto url = PFURL::URLWithString(text)) parsed.push_back(*url);
  shareURLsToGroup(parsed, group);
}
// A selection under way in the grid is cancelled before the toolbar switches to sidebar editing;
// the end of editing mirrors this with the flag off.
void ViewModel::classSessionSidebarViewModelDidBeginEditingWithViewModel(Sidebar&) {
  classMemberGridViewModel()->cancelSelection();
  navigationToolbarViewModel()->setEditingSidebar(true);
}
void ViewModel::classSessionSidebarViewModelDidBeginExecutingAgendaItem(Sidebar&) { whiteboard_->summonAgendaWindow(); }
void ViewModel::classSessionSidebarViewModelDidEndEditingWithViewModel(Sidebar&) {
  classMemberGridViewModel()->cancelSelection();
  navigationToolbarViewModel()->setEditingSidebar(false);
}
// Only the grid is told. The sidebar's editing flag and the grid's own list are put back in the
// completion given to it by beginEditingSelectedGroupWithCompletion.
void ViewModel::classSessionSidebarViewModelWantsCancelEditingSelectedGroupWithViewModel(Sidebar&) {
  classMemberGridViewModel()->cancelSelection();
}
void ViewModel::classSessionSidebarViewModelWantsCloseAgenda(Sidebar&) { whiteboard_->closeAgenda(); }
void ViewModel::classSessionSidebarViewModelWantsCreateNewGroupWithViewModel(Sidebar&) { createNewGroup(); }
void ViewModel::classSessionSidebarViewModelWantsDismissSidebarWithViewModel(Sidebar&) {
  present([](auto& delegate, auto& self) { delegate.classSessionViewModelWantsDismissSidebar(self); });
}
void ViewModel::classSessionSidebarViewModelWantsEditGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef& group) {
  const auto& grid = classMemberGridViewModel();
  // An earlier selection is ended while its own group is still the selected one, before the choice
  // moves to the new group.
  if (grid->isSelecting()) grid->cancelSelection();
  // Must come before editing begins, which takes its target from the groups list's selected group
  // and not from a parameter.
  groups_->setSelectedViewModel(group);
  beginEditingSelectedGroupWithCompletion(nullptr);
}
void ViewModel::classSessionSidebarViewModelWantsRenameGroupWithViewModelGroup(Sidebar&, const LVMConcreteGroupViewModelRef& group) {
  renameGroup(group);
}
