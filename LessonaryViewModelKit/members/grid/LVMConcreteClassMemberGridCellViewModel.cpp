#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridCellViewModel.h"

void LVMConcreteClassMemberGridCellViewModel::toggleSelection() {
  if (auto d = delegate()) d->classMemberGridCellViewModelDidToggleSelection(*this);
}

void LVMConcreteClassMemberGridCellViewModel::shareURLs(const std::vector<PFURL>& urls) {
  if (auto d = delegate()) d->classMemberGridCellViewModelWantsShareURLs(*this, urls);
}

void LVMConcreteClassMemberGridCellViewModel::setSelected(bool selected) {
  if (selected != selected_) setValueAnnouncing("selected", selected_, selected);
}

void LVMConcreteClassMemberGridCellViewModel::setInSelectionMode(bool value) {
  if (value != inSelectionMode_) setValueAnnouncing("inSelectionMode", inSelectionMode_, value);
}

void LVMConcreteClassMemberGridCellViewModel::setViewModel(LVMClassMemberViewModelRef viewModel) {
  if (viewModel != viewModel_) setValueAnnouncing("viewModel", viewModel_, std::move(viewModel));
}

MXKStudentDevicePairIdentifierRef LVMConcreteClassMemberGridCellViewModel::identifier() const {
  return viewModel_ ? viewModel_->studentDevicePairIdentifier() : nullptr;
}

std::shared_ptr<MXKClassMember> LVMConcreteClassMemberGridCellViewModel::backingClassMember() const {
  return viewModel_ ? viewModel_->backingClassMember() : nullptr;
}

PFValue LVMConcreteClassMemberGridCellViewModel::valueForKey(std::string_view key) const {
  if (key == "selected") return PFValue(selected_);
  if (key == "inSelectionMode") return PFValue(inSelectionMode_);
  return PFObservable::valueForKey(key);
}
