/*
 * Holds the name and member choice of a group not yet created, and passes a confirmed edit on to a
 * weakly held delegate. The setters announce their changes through the key table, from which the
 * finish button's state is derived. Confirming goes through those same setters first and calls the
 * delegate last, so the delegate reads finished values from the editor it is given. Two free
 * functions remove duplicates from member lists, by student or by student-device pair.
 */
#include "LessonaryViewModelKit/members/groups/LVMNewGroupEditorViewModel.h"

#include <algorithm>
#include <set>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/core/collections/MXKSortDescriptorAdditions.h"
#include "platform/foundation/PFAssert.h"

// Null members are skipped. A student present on two devices yields one identifier here, while
// lvm_distinctClassMembers keeps both entries.
std::vector<std::string> lvm_distinctStudentIdentifiers(const LVMGroupEditorViewModel::Members& members) {
  std::vector<std::string> identifiers;
  std::set<std::string> seen;
  for (const auto& member : members)
    if (member && seen.insert(member->studentIdentifier()).second) identifiers.push_back(member->studentIdentifier());
  return identifiers;
}

// The first entry of a pair wins. The list is taken by value, so the kept members can be moved
// out; the pair identifier is read before the move.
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
  // The choice keeps the provider's own order; only classMembers_ is sorted.
  selected_ = lvm_distinctClassMembers(provider_->classMembers());
}

void LVMNewGroupEditorViewModel::updateFromGroupEditorViewModel(const LVMGroupEditorViewModel& editor) {
  {
    // The name and the members taken together are one change of the button.
    const auto batch = keys_.batch();
    setGroupName(editor.groupName());
    setSelectedClassMembers(editor.selectedClassMembers());
  }
  // Called after the batch has ended, once both values are in place. If the delegate is gone, the
  // values stay changed but no group is requested.
  if (auto delegate = delegate_.lock()) delegate->groupEditorViewModelWantsCreateGroup(*this);
}

// Not reachable from a sheet that respects showsDeleteButton(), which is false here. The
// completion is never called.
void LVMNewGroupEditorViewModel::deleteGroupWithCompletion(std::function<void()>) {
  PFFatal("Did not expect to delete a new, unsaved group");
}

void LVMNewGroupEditorViewModel::setGroupName(std::string name) {
  // An equal name is not announced. The member setter makes no such comparison and announces each
  // time.
  if (name == groupName_) return;
  setValueAnnouncing("groupName", groupName_, std::move(name));
}

void LVMNewGroupEditorViewModel::setSelectedClassMembers(Members members) {
  setValueAnnouncing("selectedClassMembers", selected_, lvm_distinctClassMembers(std::move(members)));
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

// The constructor reads and sorts the provider's members afresh and chooses them all, so name and
// choice are overwritten afterwards. The delegate is not carried over: confirming the copy by
// itself requests nothing until one is set.
std::shared_ptr<LVMNewGroupEditorViewModel> LVMNewGroupEditorViewModel::copy() const {
  auto editor = std::make_shared<LVMNewGroupEditorViewModel>(provider_);
  editor->groupName_ = groupName_;
  editor->selected_ = selected_;
  return editor;
}

const LVMObservableKeyTable& LVMNewGroupEditorViewModel::observableKeys() {
  using Editor = LVMNewGroupEditorViewModel;
  // Built once, on first use, and shared by all editors. A new value that depends on others must
  // name them here, as the finish button does, for its observers to hear of their changes.
  static const LVMObservableKeyTable table = LVMObservableKeyList<Editor>()
                                                 .key("groupName", &Editor::groupName)
                                                 .key("selectedClassMembers", &Editor::selectedClassMembers)
                                                 .key("isFinishButtonEnabled", &Editor::isFinishButtonEnabled,
                                                      {"groupName", "selectedClassMembers"})
                                                 .done("LVMNewGroupEditorViewModel");
  return table;
}

PFValue LVMNewGroupEditorViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMNewGroupEditorViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // Dependencies are declared in the table and handled by keys_, hence the empty set returned.
  keys_.keyWillBeObserved(key);
  return {};
}
