/*
 * Keeps one view model for each group the class session controller reports, holds one of them
 * selected, and turns group edits into requests. A change of the controller's groups runs
 * updateViewModels: the difference engine updates the list, the selection is repaired, and dropped
 * groups are told. Edits arrive as delegate calls from a group or a new-group editor and go out
 * through send, whose step runs only while the list lives. A created group is selected once both
 * its identifier, from the answer, and its view model, from the controller's groups, are there.
 */
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupsViewModel.h"

#include <algorithm>
#include <set>

#include "LessonaryViewModelKit/foundation/analytics/LVMUsageStatistics.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "LessonaryViewModelKit/members/member/LVMClassMemberViewModel.h"
#include "LessonaryViewModelKit/members/selection/LVMClassMemberSelectionController.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKRequestPerformingProtocol.h"

namespace {

// Accepts a null reference and answers false for it, so callers need no check of their own.
bool lvmIsSmartAppGroup(const LVMConcreteGroupViewModelRef& viewModel) { return viewModel && viewModel->isAppGroup(); }

// Measures how far a group overlaps a set of students. A group of a, b and c against the set b, c,
// d gives 2. The set holds the wanted side, so each lookup stays cheap while the group's list is
// walked once.
std::size_t lvmSharedStudentCount(const MXKStudentGroup& group, const std::set<std::string>& students) {
  std::size_t shared = 0;
  for (const auto& identifier : group.studentIdentifiers()) shared += students.contains(identifier) ? 1 : 0;
  return shared;
}

}  // namespace

// The way to make a usable list: the constructor alone leaves it without an engine, an observer or
// any groups.
std::shared_ptr<LVMConcreteGroupsViewModel> LVMConcreteGroupsViewModel::initWithClassSessionController(
    std::shared_ptr<MXKClassSessionController> controller,
    std::shared_ptr<LVMClassMemberSelectionController> selectionController,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer) {
  auto groups = std::make_shared<LVMConcreteGroupsViewModel>(std::move(controller), std::move(selectionController),
                                                             std::move(requestPerformer));
  // Kept out of the constructor because start takes shared and weak references to the object, and
  // these exist only once make_shared has handed it to its owner.
  groups->start();
  return groups;
}

// The selection controller may be null, and storeSelection checks for that. The other two are
// required.
LVMConcreteGroupsViewModel::LVMConcreteGroupsViewModel(
    std::shared_ptr<MXKClassSessionController> controller,
    std::shared_ptr<LVMClassMemberSelectionController> selectionController,
    std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer)
    : controller_(std::move(controller)),
      selectionController_(std::move(selectionController)),
      requestPerformer_(std::move(requestPerformer)) {
  PF_ASSERT_MAIN_THREAD();
  // The parameters have been moved from by now, so the checks have to read the members.
  PF_ASSERT(controller_, "Invalid parameter not satisfying: %@", std::string("classSessionController"));
  PF_ASSERT(requestPerformer_, "Invalid parameter not satisfying: %@", std::string("requestPerformer"));
}

LVMConcreteGroupsViewModel::~LVMConcreteGroupsViewModel() {
  if (groupsObservation_) groupsObservation_->cancel();
  if (memberViewModelsObservation_) memberViewModelsObservation_->cancel();
  // A caller of createNewEmptyGroupWithName that is still waiting hears false here, since no
  // answer can reach it once the list is gone.
  if (auto completion = std::move(newGroupCompletion_)) completion(false);
}

// Sets up the engine and the observation, then fills the list for the first time. Runs once, from
// initWithClassSessionController, and needs a shared pointer to own the object.
void LVMConcreteGroupsViewModel::start() {
  using Configuration =
      LSKArrayDifferenceEngineConfiguration<LVMConcreteGroupViewModelRef, std::shared_ptr<MXKStudentGroup>>;
  // Groups and view models are paired by group identifier, so a renamed or re-ranked group keeps
  // its view model. The selection relies on this, as fixSelection looks for the selected object by
  // its address.
  auto configuration = Configuration::configurationWithIncomingItemsIdentifierFunctionPublishedItemsIdentifierFunction(
      [](const std::shared_ptr<MXKStudentGroup>& group) { return PFValue(group->groupIdentifier()); },
      [](const LVMConcreteGroupViewModelRef& viewModel) { return PFValue(viewModel->groupIdentifier()); });
  configuration.setUpdateBlock(
      [](const LVMConcreteGroupViewModelRef& viewModel, const std::shared_ptr<MXKStudentGroup>& group) {
        return viewModel->updateWithGroup(group);
      });
  std::weak_ptr<LVMConcreteGroupsViewModel> weak = sharedAs<LVMConcreteGroupsViewModel>();
  // Runs inside engine_->updateWithNewArray for a group that has no view model yet. The engine
  // belongs to this list, so a strong capture would make a cycle that keeps both alive.
  configuration.setLiftingFunction([weak](const std::shared_ptr<MXKStudentGroup>& group) {
    auto self = weak.lock();
    PF_ASSERT(self, "The groups view model went during its own update");
    auto viewModel = LVMConcreteGroupViewModel::initWithStudentGroup(LVMConcreteGroupViewModel::ownValueOf(group),
                                                                     self->controller_, self->controller_->course());
    viewModel->setDelegate(weak);
    return viewModel;
  });
  engine_ = std::make_unique<LSKArrayDifferenceEngine<LVMConcreteGroupViewModelRef, std::shared_ptr<MXKStudentGroup>>>(
      viewModels_, std::move(configuration));
  // Hears later changes only through a weak reference; the first fill is the direct call to
  // updateViewModels below.
  groupsObservation_ = controller_->addObserver("groups", 0, [weak](const PFKeyValueChange&) {
    if (auto self = weak.lock()) self->updateViewModels();
  });
  updateViewModels();
}

// MARK: - The list and its selection

void LVMConcreteGroupsViewModel::updateViewModels() {
  // The list's values are told once the list and its selection settled.
  auto batch = keys_.batch();
  // A copy, not a reference: it keeps the dropped view models alive until the end of the method,
  // so that they can still be told of their deletion.
  const ViewModels before = viewModels_.array();
  engine_->updateWithNewArray(controller_->groups());
  // Comes before didDelete is called, so a deleted group that was selected has already been
  // replaced as the selection when it hears of its end.
  fixSelection();
  std::set<std::string> present;
  for (const auto& viewModel : viewModels_.array()) present.insert(viewModel->groupIdentifier());
  for (const auto& viewModel : before)
    if (!present.contains(viewModel->groupIdentifier())) viewModel->didDelete();
  // Needed even when the selection stayed the same: while editing, the members come from the first
  // group of the list, and that one may have changed.
  followMemberViewModelSource();
}

// Decides which group is selected after the list changed. In order: the first group if none was
// selected, a newly created group that was awaited, the group selected so far if it is still
// listed, for an app group the one sharing the most students, and otherwise the first group. An
// empty list leaves the old selection in place.
void LVMConcreteGroupsViewModel::fixSelection() {
  const ViewModels& list = viewModels_.array();
  if (!selected_) {
    if (!list.empty()) storeSelection(list.front());
    return;
  }
  if (awaitedGroupIdentifier_) {
    if (auto created = viewModelWithIdentifier(*awaitedGroupIdentifier_)) {
      // Cleared before selecting, so that later changes of the list do not pull the teacher back
      // to this group.
      awaitedGroupIdentifier_.reset();
      storeSelection(created);
      finishNewGroup(true);
      return;
    }
  }
  if (list.empty()) return;
  auto found = std::find(list.begin(), list.end(), selected_);
  // Index 0 stands for two cases, a selection that is gone and one that is first in the list. Both
  // end at the first group unless the app search below finds another.
  std::size_t index = found == list.end() ? 0 : static_cast<std::size_t>(found - list.begin());
  if (lvmIsSmartAppGroup(selected_)) {
    // Students who switched apps are followed to the app most of them use now.
    const auto students = selected_->studentGroup()->studentIdentifiers();
    // Taken from the selected view model, which still holds its last group value even after it has
    // left the list.
    const std::set<std::string> wanted(students.begin(), students.end());
    // A selected app group still listed after the first place starts as the best with its own
    // count, so another must share strictly more to replace it. Say the selected group is gone and
    // had students a, b and c: an app group at index 2 sharing one becomes best, then one at index
    // 4 sharing two replaces it. If none shares a student, best stays empty and index stays 0.
    std::optional<std::size_t> best = index == 0 ? std::nullopt : std::optional<std::size_t>(index);
    std::size_t bestShared = index == 0 ? 0 : lvmSharedStudentCount(*list[index]->studentGroup(), wanted);
    for (std::size_t i = 1; i < list.size(); ++i) {
      if (!lvmIsSmartAppGroup(list[i])) continue;
      const std::size_t shared = lvmSharedStudentCount(*list[i]->studentGroup(), wanted);
      // Strictly more, so on a tie the earlier group stays, and a group sharing no student is
      // never chosen.
      if (shared > bestShared) {
        best = i;
        bestShared = shared;
      }
    }
    if (best) index = *best;
  }
  if (list[index] != selected_) storeSelection(list[index]);
}

// Ignores null, so a view cannot clear the selection, and compares identifiers, so another view
// model of the group already selected changes nothing.
void LVMConcreteGroupsViewModel::setSelectedViewModel(const LVMConcreteGroupViewModelRef& viewModel) {
  if (!viewModel) return;
  if (selected_ && selected_->groupIdentifier() == viewModel->groupIdentifier()) return;
  storeSelection(viewModel);
}

// Each change of the selection passes through here, whether the teacher's or from fixSelection.
// Observers of the list are told when the batch ends, and the selection controller gets the
// group's value after that.
void LVMConcreteGroupsViewModel::storeSelection(LVMConcreteGroupViewModelRef viewModel) {
  {
    auto batch = keys_.batch();
    setValueAnnouncing("selectedViewModel", selected_, std::move(viewModel));
    followMemberViewModelSource();
  }
  if (selectionController_ && selected_) selectionController_->setSelectedGroup(selected_->studentGroup());
  selectedGroupObservation_.reset();
  if (!selectionController_ || !selected_) return;
  // A group's members change as a new value of it: the class's list must
  // follow that value, not the one the group had when it was chosen.
  std::weak_ptr<LVMConcreteGroupViewModel> weakGroup = selected_;
  // The observer holds both the group and the selection controller weakly, so following a group
  // does not prolong the life of either.
  std::weak_ptr<LVMClassMemberSelectionController> weakSelection = selectionController_;
  selectedGroupObservation_ = selected_->addObserver(
      "studentGroup", PFKeyValueObservingOptionNew, [weakGroup, weakSelection](const PFKeyValueChange&) {
        auto group = weakGroup.lock();
        auto selection = weakSelection.lock();
        if (group && selection && group->studentGroup()) selection->setSelectedGroup(group->studentGroup());
      });
}

void LVMConcreteGroupsViewModel::setEditing(bool editing) {
  if (editing == editing_) return;
  // The source of the members switches together with the flag, and the batch lets observers see
  // both changes as one.
  auto batch = keys_.batch();
  setValueAnnouncing("editing", editing_, editing);
  followMemberViewModelSource();
}

// Announces "classMemberViewModels" when the group they come from changes its own.
void LVMConcreteGroupsViewModel::followMemberViewModelSource() {
  // Must choose the same group as classMemberViewModels() does: the first of the list while
  // editing, the selected one otherwise. If the two differed, changes would be announced for a
  // group whose members are not shown.
  LVMConcreteGroupViewModel* source =
      editing_ ? (viewModels_.count() ? viewModels_[0].get() : nullptr) : selected_.get();
  // Called after any change that could move the source, so most often there is nothing to do, and
  // the running observation is kept.
  if (source == memberViewModelSource_) return;
  if (memberViewModelsObservation_) memberViewModelsObservation_->cancel();
  memberViewModelsObservation_.reset();
  memberViewModelSource_ = source;
  if (!source) return;
  std::weak_ptr<LVMConcreteGroupsViewModel> weak = weakAs<LVMConcreteGroupsViewModel>();
  // With the prior option the observer is called twice for a change, before and after it. The two
  // calls become sourceWillChange and sourceDidChange, which the key table ties to
  // "classMemberViewModels".
  memberViewModelsObservation_ = source->addObserver("classMemberViewModels", PFKeyValueObservingOptionPrior,
                                                     [weak](const PFKeyValueChange& change) {
                                                       auto self = weak.lock();
                                                       if (!self) return;
                                                       if (change.isPrior)
                                                         return self->keys_.sourceWillChange("@memberViewModels");
                                                       self->keys_.sourceDidChange("@memberViewModels");
                                                     });
}

std::vector<std::shared_ptr<LVMClassMemberViewModel>> LVMConcreteGroupsViewModel::classMemberViewModels() const {
  if (editing_)
    return viewModels_.count() ? viewModels_[0]->classMemberViewModels()
                               : std::vector<std::shared_ptr<LVMClassMemberViewModel>>{};
  return selected_ ? selected_->classMemberViewModels() : std::vector<std::shared_ptr<LVMClassMemberViewModel>>{};
}

// For callers that need the group to exist: without a default group in the list it stops the
// program. Code that may run before the groups have come should read the key of the same name,
// which then gives none.
LVMConcreteGroupViewModelRef LVMConcreteGroupsViewModel::allStudentsGroupViewModel() const {
  for (const auto& viewModel : viewModels_.array())
    if (viewModel->isDefaultGroup()) return viewModel;
  PFFatal("The default group was not in the list of groups.");
}

// Null when no group has the identifier, which is how the code for created groups learns that the
// new group has not arrived yet.
LVMConcreteGroupViewModelRef LVMConcreteGroupsViewModel::viewModelWithIdentifier(const std::string& identifier) const {
  for (const auto& viewModel : viewModels_.array())
    if (viewModel->groupIdentifier() == identifier) return viewModel;
  return nullptr;
}

// MARK: - New groups

std::string LVMConcreteGroupsViewModel::defaultNewGroupName() const {
  // Read from the controller rather than the view models. Groups without a name take no name away.
  std::set<std::string> taken;
  for (const auto& group : controller_->groups())
    if (group->groupName()) taken.insert(*group->groupName());
  std::string name = LVMLocalizedString("Group", "Default name of a new student group");
  // Counting starts at 2 because the plain name counts as the first. With "Group" and "Group 2"
  // taken, both are tried and the result is "Group 3".
  for (unsigned long number = 2; taken.contains(name); ++number)
    name = PFFormat(LVMLocalizedString("Group %lu", "Default name of a new student group when \"Group\" is taken"),
                    number);
  return name;
}

std::shared_ptr<LVMNewGroupEditorViewModel> LVMConcreteGroupsViewModel::viewModelForNewGroupPreselectingMembers(
    const std::optional<LVMGroupEditorViewModel::Members>& members) {
  auto editor = std::make_shared<LVMNewGroupEditorViewModel>(controller_);
  editor->setDelegate(weakAs<LVMConcreteGroupsViewModel>());
  editor->setGroupName(defaultNewGroupName());
  // No value leaves the editor with the selection it starts with, while an empty list sets an
  // empty selection. createNewEmptyGroupWithName relies on that difference.
  if (members) editor->setSelectedClassMembers(*members);
  return editor;
}

void LVMConcreteGroupsViewModel::createNewEmptyGroupWithName(const std::string& name, Completion completion) {
  // Only one completion can wait at a time, so an earlier caller still waiting is told false
  // before its place is taken.
  finishNewGroup(false);
  newGroupCompletion_ = std::move(completion);
  auto editor = viewModelForNewGroupPreselectingMembers(LVMGroupEditorViewModel::Members{});
  // The wanted name is set on a copy, which is then handed to the editor, so the group is made by
  // the editor's own path and not by a second one here.
  auto edited = editor->copy();
  edited->setGroupName(name);
  editor->updateFromGroupEditorViewModel(*edited);
}

void LVMConcreteGroupsViewModel::finishNewGroup(bool created) {
  if (auto completion = std::move(newGroupCompletion_)) {
    // A moved-from std::function is left in an unspecified state, so it is emptied explicitly.
    // This comes before the call, so a completion may itself start another new group without being
    // called again.
    newGroupCompletion_ = nullptr;
    completion(created);
  }
}

// MARK: - Requests

void LVMConcreteGroupsViewModel::send(const std::shared_ptr<KXTTaskRequest>& request, unsigned events, Step step) {
  auto operation = requestPerformer_->operationForRequest(request);
  PF_ASSERT(operation, "No operation for %@", request->className());
  std::weak_ptr<LVMConcreteGroupsViewModel> weak = weakAs<LVMConcreteGroupsViewModel>();
  operation->addTargetSelectorForOperationEvents(
      shared_from_this(),
      [weak, step = std::move(step)](const std::shared_ptr<KXTOperation>& ended) {
        if (auto self = weak.lock()) step(*self, ended);
      },
      events);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

void LVMConcreteGroupsViewModel::raiseAlert(std::string title, const PFErrorRef& error) {
  std::weak_ptr<LVMConcreteGroupsViewModel> weak = weakAs<LVMConcreteGroupsViewModel>();
  // The closure given to the alert takes it off the list again. It holds the list weakly because
  // the list owns the alert.
  auto alert = std::make_shared<LVMConcreteErrorAlertViewModel>(
      std::move(title), MXKPlatformLocalizedErrorDescription(error), [weak] {
        if (auto self = weak.lock()) self->setValueAnnouncing("errorAlertViewModel", self->errorAlert_, nullptr);
      });
  setValueAnnouncing("errorAlertViewModel", errorAlert_, std::shared_ptr<LVMErrorAlertViewModel>(std::move(alert)));
}

// Sends the request and, on success, only notes the new identifier: the view model itself comes
// from the controller's groups through updateViewModels. Used for new groups and for duplicates,
// so a duplicate is selected on arrival too.
void LVMConcreteGroupsViewModel::sendCreate(const std::string& name, const std::vector<std::string>& studentIdentifiers,
                                            std::int64_t rank) {
  auto request = std::make_shared<MXKCreateStudentGroupRequest>();
  request->setCourseIdentifier(controller_->courseIdentifier());
  request->setGroupName(name);
  request->setStudentIdentifiers(studentIdentifiers);
  request->setDisplayRank(rank);
  send(request, KXTOperationEventFinished,
       [](LVMConcreteGroupsViewModel& self, const std::shared_ptr<KXTOperation>& operation) {
         auto result = std::dynamic_pointer_cast<MXKCreateStudentGroupResultObject>(operation->resultObject());
         // An answer without an error but without an identifier counts as a failure as well,
         // because there would be nothing to wait for.
         if (operation->error() || !result || !result->groupIdentifier()) {
           lvm_lessonaryGeneral().error("Failed to create group. Error: %{public}@.",
                                        PFVerboseDescription(operation->error(), "no group identifier"));
           // Told at once rather than left waiting for a group that will not come.
           self.finishNewGroup(false);
           return;
         }
         LVMUsageStatistics::shared().userDidCreateGroup();
         // If the group is not listed yet, the next updateViewModels finds it by this identifier,
         // selects it and calls the waiting completion with true.
         self.awaitedGroupIdentifier_ = result->groupIdentifier();
         // The daemon's change may have come before the answer.
         if (self.viewModelWithIdentifier(*result->groupIdentifier())) self.fixSelection();
       });
}

void LVMConcreteGroupsViewModel::groupEditorViewModelWantsCreateGroup(LVMNewGroupEditorViewModel& editor) {
  // The rank is the number of groups now listed, built-in ones included: with five rows the new
  // group gets rank 5.
  sendCreate(editor.groupName(), lvm_distinctStudentIdentifiers(editor.selectedClassMembers()),
             static_cast<std::int64_t>(viewModels_.count()));
}

void LVMConcreteGroupsViewModel::groupViewModelWantsDuplicate(LVMConcreteGroupViewModel& group) {
  // Fatal for a group the teacher did not make. The duplicate keeps the original's name and rank;
  // a missing name becomes an empty one and a missing rank becomes 0.
  auto original = group.teacherCreatedGroup();
  sendCreate(original->groupName().value_or(""), original->studentIdentifiers(),
             original->displayRank().integerValue().value_or(0));
}

// Removes nothing from the list itself. The row goes when the controller's groups change without
// it, and updateViewModels then calls didDelete; a failed request is logged and the row stays.
void LVMConcreteGroupsViewModel::groupViewModelWantsDeletion(LVMConcreteGroupViewModel& group) {
  auto request = std::make_shared<MXKDeleteStudentGroupRequest>();
  request->setGroup(group.teacherCreatedGroup());
  send(request, KXTOperationEventFinished,
       [](LVMConcreteGroupsViewModel&, const std::shared_ptr<KXTOperation>& operation) {
         if (auto error = operation->error()) {
           lvm_lessonaryGeneral().error("Failed to delete user group %{public}@", error->verboseDescription());
           return;
         }
         LVMUsageStatistics::shared().userDidDeleteGroup();
       });
}

// Common path of rename, re-rank and member changes. The edit is applied to a copy, so the group
// on show stays as it was until the answer comes. The edit runs before this method returns, which
// is why callers may capture their arguments by reference. Groups not made by the teacher are
// ignored.
void LVMConcreteGroupsViewModel::sendUpdate(LVMConcreteGroupViewModel& group,
                                            const std::function<void(MXKTeacherCreatedGroup& copy)>& edit) {
  if (!group.isTeacherCreatedGroup()) return;
  // The static cast holds only because of the check above it.
  auto edited = std::static_pointer_cast<MXKTeacherCreatedGroup>(group.studentGroup()->copy());
  edit(*edited);
  auto request = std::make_shared<MXKUpdateStudentGroupRequest>();
  request->setGroup(edited);
  // The group may be deleted and its view model gone before the answer comes, so the step holds it
  // weakly.
  auto target = group.weakAs<LVMConcreteGroupViewModel>();
  send(request, KXTOperationEventFinished,
       [target, edited](LVMConcreteGroupsViewModel& self, const std::shared_ptr<KXTOperation>& operation) {
         if (auto error = operation->error()) {
           lvm_lessonaryGeneral().error("Failed to update the group. Error: %{public}@.", error->verboseDescription());
           // Lists that moved the row ahead of the answer (the sidebar's
           // reordering) read the unchanged group again.
           const ViewModels& list = self.viewModels_.array();
           if (auto viewModel = target.lock()) {
             // Puts the same view model back at its own index. The content stays the same; the
             // replacement exists to make observers of the list read the row again. A group that
             // has left the list needs none of this.
             auto found = std::find(list.begin(), list.end(), viewModel);
             if (found != list.end())
               self.viewModels_.replaceObjectAtIndexWithObject(static_cast<std::size_t>(found - list.begin()),
                                                               viewModel);
           }
           self.raiseAlert(LVMLocalizedString("Failed to Update Group", "Title of the alert of a failed group update"),
                           error);
           return;
         }
         // Shown now; the daemon's groups confirm it on their next change.
         if (auto viewModel = target.lock(); viewModel && !viewModel->isDeleted()) viewModel->updateWithGroup(edited);
       });
}

void LVMConcreteGroupsViewModel::groupViewModelWantsUpdateWithName(LVMConcreteGroupViewModel& group,
                                                                   const std::string& name) {
  sendUpdate(group, [&](MXKTeacherCreatedGroup& copy) { copy.setGroupName(name); });
}

void LVMConcreteGroupsViewModel::groupViewModelWantsUpdateWithDisplayRank(LVMConcreteGroupViewModel& group,
                                                                          std::int64_t rank) {
  sendUpdate(group, [&](MXKTeacherCreatedGroup& copy) { copy.setDisplayRank(PFValue(rank)); });
}

// Sends the complete member list, not a difference: students missing from it leave the group, and
// an empty list empties it.
void LVMConcreteGroupsViewModel::groupEditorViewModelWantsUpdateClassMembers(
    LVMConcreteGroupViewModel& group, const LVMGroupEditorViewModel::Members& members) {
  std::vector<std::string> identifiers;
  for (const auto& member : members) identifiers.push_back(member->studentIdentifier());
  sendUpdate(group, [&](MXKTeacherCreatedGroup& copy) { copy.setStudentIdentifiers(identifiers); });
}

// Name and members travel in one request, so they succeed or fail together and a failure raises
// one alert, not two.
void LVMConcreteGroupsViewModel::groupEditorViewModelWantsSave(LVMConcreteGroupViewModel& group,
                                                               const std::string& name,
                                                               const LVMGroupEditorViewModel::Members& members) {
  // Called for its fatal assertion alone; sendUpdate would silently ignore a group of another
  // kind.
  group.teacherCreatedGroup();
  const auto identifiers = lvm_distinctStudentIdentifiers(members);
  sendUpdate(group, [&](MXKTeacherCreatedGroup& copy) {
    copy.setGroupName(name);
    copy.setStudentIdentifiers(identifiers);
  });
}

// A new list over the same controllers, with view models of its own. The selection, an open alert
// and a waiting completion are not carried over; it begins at the first group.
std::shared_ptr<LVMConcreteGroupsViewModel> LVMConcreteGroupsViewModel::copy() const {
  return initWithClassSessionController(controller_, selectionController_, requestPerformer_);
}

// Ties each key to its getter and to the keys its value depends on. "@memberViewModels" is no
// readable property but the source that followMemberViewModelSource signals, so the name has to
// match in both places.
const LVMObservableKeyTable& LVMConcreteGroupsViewModel::observableKeys() {
  using Groups = LVMConcreteGroupsViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Groups>()
          .key("viewModels", &Groups::viewModels)
          .key("selectedViewModel", &Groups::selectedViewModel)
          .key("editing", &Groups::isEditing)
          .key("errorAlertViewModel", &Groups::errorAlertViewModel)
          // Those of the group they come from, which changes with the
          // selection and with editing.
          .key("classMemberViewModels", &Groups::classMemberViewModels,
               {"editing", "selectedViewModel", "@memberViewModels"})
          // By key it is none while the daemon has sent no groups yet, where
          // the getter stops.
          .keyWhenDiffers("allStudentsGroupViewModel",
                          [](const Groups& groups) {
                            for (const auto& viewModel : groups.viewModels())
                              if (viewModel->isDefaultGroup()) return viewModel;
                            return LVMConcreteGroupViewModelRef();
                          },
                          {"viewModels"})
          .done("LVMConcreteGroupsViewModel");
  return table;
}

// Keys outside the table fall through to the general lookup of PFObservable.
PFValue LVMConcreteGroupsViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteGroupsViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Tells keys_ that someone is about to observe the key. The set returned is empty because the
  // dependencies are declared in the table above, not here.
  keys_.keyWillBeObserved(key);
  return {};
}
