#pragma once
// The groups of one open class as group view models, in the order of the
// class session controller's groups (status, app, then teacher-made), kept
// in step through the array difference engine by group identifier, with one
// of them selected and handed to the member selection controller. It turns
// the wishes of the group view models and of the new-group editor into the
// create, update and delete requests of the daemon.
//
// An update is sent as an edited copy of the group: the list shows the copy
// only once the daemon took it; a refused update leaves the old group shown
// and raises "errorAlertViewModel". A created group is selected as soon as
// the daemon's groups hold it. Observable: "viewModels" (indexed changes)
// and every other value (observableKeys() in the .cpp lists each with what
// it is computed from). Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/members/groups/LVMConcreteGroupViewModel.h"
#include "LessonaryViewModelKit/members/groups/LVMNewGroupEditorViewModel.h"
#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/LSKArrayDifferenceEngine.h"
#include "platform/lessonarykit/LSKIndexedArrayProperty.h"

class KXTOperation;
class KXTTaskRequest;
class LSKRequestPerformingProtocol;
class LVMClassMemberSelectionController;
class LVMErrorAlertViewModel;
class MXKTeacherCreatedGroup;

class LVMConcreteGroupsViewModel : public PFObject,
                                   public PFObservable,
                                   public LVMConcreteGroupViewModelDelegate,
                                   public LVMNewGroupEditorViewModelDelegate,
                                   public LVMClassMemberViewModelProviding {
 public:
  using Completion = std::function<void(bool created)>;
  using ViewModels = std::vector<LVMConcreteGroupViewModelRef>;

  static std::shared_ptr<LVMConcreteGroupsViewModel> initWithClassSessionController(
      std::shared_ptr<MXKClassSessionController> controller,
      std::shared_ptr<LVMClassMemberSelectionController> selectionController,
      std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  LVMConcreteGroupsViewModel(std::shared_ptr<MXKClassSessionController> controller,
                             std::shared_ptr<LVMClassMemberSelectionController> selectionController,
                             std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);
  ~LVMConcreteGroupsViewModel() override;

  const std::shared_ptr<MXKClassSessionController>& classSessionController() const { return controller_; }
  const std::shared_ptr<LVMClassMemberSelectionController>& selectionController() const { return selectionController_; }

  const ViewModels& viewModels() const { return viewModels_.array(); }
  const LVMConcreteGroupViewModelRef& selectedViewModel() const { return selected_; }
  void setSelectedViewModel(const LVMConcreteGroupViewModelRef& viewModel);
  // The first default ("All Students") group; a fatal assertion without one.
  LVMConcreteGroupViewModelRef allStudentsGroupViewModel() const;
  LVMConcreteGroupViewModelRef viewModelWithIdentifier(const std::string& identifier) const;

  bool isEditing() const { return editing_; }
  void setEditing(bool editing);

  // "Group", else the first free "Group %lu" from 2 on.
  std::string defaultNewGroupName() const;
  // An editor with the default name and `members` (else the whole class) chosen.
  std::shared_ptr<LVMNewGroupEditorViewModel> viewModelForNewGroupPreselectingMembers(
      const std::optional<LVMGroupEditorViewModel::Members>& members);
  // The completion gets true once the group is in the list (and selected),
  // false when another empty group is asked for first, the creation fails
  // or this object goes.
  void createNewEmptyGroupWithName(const std::string& name, Completion completion);

  // A failed request the teacher should hear of; acknowledging clears it.
  const std::shared_ptr<LVMErrorAlertViewModel>& errorAlertViewModel() const { return errorAlert_; }

  // LVMClassMemberViewModelProviding: while editing, those of the first
  // group; else those of the selected group.
  std::vector<std::shared_ptr<LVMClassMemberViewModel>> classMemberViewModels() const override;
  PFObservable& classMemberViewModelsObservable() override { return *this; }

  // LVMNewGroupEditorViewModelDelegate.
  void groupEditorViewModelWantsCreateGroup(LVMNewGroupEditorViewModel& editor) override;

  // LVMConcreteGroupViewModelDelegate.
  void groupViewModelWantsDeletion(LVMConcreteGroupViewModel& group) override;
  void groupViewModelWantsDuplicate(LVMConcreteGroupViewModel& group) override;
  void groupViewModelWantsUpdateWithName(LVMConcreteGroupViewModel& group, const std::string& name) override;
  void groupViewModelWantsUpdateWithDisplayRank(LVMConcreteGroupViewModel& group, std::int64_t rank) override;
  void groupEditorViewModelWantsUpdateClassMembers(LVMConcreteGroupViewModel& group,
                                                   const LVMGroupEditorViewModel::Members& members) override;
  void groupEditorViewModelWantsSave(LVMConcreteGroupViewModel& group, const std::string& name,
                                     const LVMGroupEditorViewModel::Members& members) override;

  std::shared_ptr<LVMConcreteGroupsViewModel> copy() const;
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  using Step = std::function<void(LVMConcreteGroupsViewModel& self, const std::shared_ptr<KXTOperation>& operation)>;
  void start();
  void updateViewModels();
  void fixSelection();
  void storeSelection(LVMConcreteGroupViewModelRef viewModel);
  void followMemberViewModelSource();
  void finishNewGroup(bool created);
  void sendCreate(const std::string& name, const std::vector<std::string>& studentIdentifiers, std::int64_t rank);
  // The edited copy is shown when the daemon took it; else the old value
  // stays and the alert says why.
  void sendUpdate(LVMConcreteGroupViewModel& group, const std::function<void(MXKTeacherCreatedGroup& copy)>& edit);
  void send(const std::shared_ptr<KXTTaskRequest>& request, unsigned events, Step step);
  void raiseAlert(std::string title, const PFErrorRef& error);

  std::shared_ptr<MXKClassSessionController> controller_;
  std::shared_ptr<LVMClassMemberSelectionController> selectionController_;
  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  LSKIndexedArrayProperty<LVMConcreteGroupViewModelRef> viewModels_{*this, "viewModels"};
  std::unique_ptr<LSKArrayDifferenceEngine<LVMConcreteGroupViewModelRef, std::shared_ptr<MXKStudentGroup>>> engine_;
  LVMConcreteGroupViewModelRef selected_;
  bool editing_ = false;
  Completion newGroupCompletion_;
  std::optional<std::string> awaitedGroupIdentifier_;
  std::shared_ptr<LVMErrorAlertViewModel> errorAlert_;
  PFCancelableRef groupsObservation_;
  PFCancelableRef memberViewModelsObservation_;
  // The selected group's newer values reach the selection controller.
  PFCancelableRef selectedGroupObservation_;
  LVMConcreteGroupViewModel* memberViewModelSource_ = nullptr;
  LVMObservableKeys keys_{*this, observableKeys()};
};
