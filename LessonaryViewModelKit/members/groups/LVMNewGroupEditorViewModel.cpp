#include "LessonaryViewModelKit/members/groups/LVMNewGroupEditorViewModel.h"

#include <algorithm>
#include <set>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/core/collections/MXKSortDescriptorAdditions.h"
#include "platform/foundation/PFAssert.h"

std::vector<std::string> lvm_distinctStudentIdentifiers(const LVMGroupEditorViewModel::Members& members) {
  std::vector<std::string> identifiers;
  std::set<std::string> seen;
  for (const auto& member : members)
    if (member && seen.insert(member->studentIdentifier()).second) identifiers.push_back(member->studentIdentifier());
  return identifiers;
}

LVMGroupEditorViewModel::Members lvm_distinctClassMembers(LVMGroupEditorViewModel::Members members) {
  LVMGroupEditorViewModel::Members distinct;
  std::set<std::string> seen;
  for (auto& member : members)
    if (member && seen.insert(member->studentDevicePairIdentifier()->stringValue()).second)
      distinct.push_back(std::move(member));
  return distinct;
}

LVMNewGroupEditorViewModel::LVMNewGroupEditorViewModel(std::shared_ptr<MXKClassMemberProviding> classMemberProvider)
    : provider_(std::move(classMemberProvider)) {
  PF_ASSERT(provider_, "Invalid parameter not satisfying: %@", std::string("classMemberProvider"));
  classMembers_ = provider_->classMembers();
  PFSortUsingDescriptors(classMembers_, mxk_classMemberSortDescriptors<MXKClassMemberRef>());
  selected_ = lvm_distinctClassMembers(provider_->classMembers());
}

void LVMNewGroupEditorViewModel::updateFromGroupEditorViewModel(const LVMGroupEditorViewModel& editor) {
  setGroupName(editor.groupName());
  setSelectedClassMembers(editor.selectedClassMembers());
  if (auto delegate = delegate_.lock()) delegate->groupEditorViewModelWantsCreateGroup(*this);
}

void LVMNewGroupEditorViewModel::deleteGroupWithCompletion(std::function<void()>) {
  PFFatal("Did not expect to delete a new, unsaved group");
}

void LVMNewGroupEditorViewModel::setGroupName(std::string name) {
  if (name == groupName_) return;
  willChangeValueForKey("isFinishButtonEnabled");
  setValueAnnouncing("groupName", groupName_, std::move(name));
  didChangeValueForKey("isFinishButtonEnabled");
}

void LVMNewGroupEditorViewModel::setSelectedClassMembers(Members members) {
  willChangeValueForKey("isFinishButtonEnabled");
  setValueAnnouncing("selectedClassMembers", selected_, lvm_distinctClassMembers(std::move(members)));
  didChangeValueForKey("isFinishButtonEnabled");
}

std::string LVMNewGroupEditorViewModel::title() const {
  return LVMLocalizedString("Create Group", "Title of the new group editor");
}
std::string LVMNewGroupEditorViewModel::finishButtonTitle() const {
  return LVMLocalizedString("Create", "Finish button of the new group editor");
}
std::string LVMNewGroupEditorViewModel::cancelButtonTitle() const {
  return LVMLocalizedString("Cancel", "Cancel button of the new group editor");
}

std::shared_ptr<LVMNewGroupEditorViewModel> LVMNewGroupEditorViewModel::copy() const {
  auto editor = std::make_shared<LVMNewGroupEditorViewModel>(provider_);
  editor->groupName_ = groupName_;
  editor->selected_ = selected_;
  return editor;
}

PFValue LVMNewGroupEditorViewModel::valueForKey(std::string_view key) const {
  if (key == "groupName") return PFValue(groupName_);
  if (key == "isFinishButtonEnabled") return PFValue(isFinishButtonEnabled());
  return PFObservable::valueForKey(key);
}
