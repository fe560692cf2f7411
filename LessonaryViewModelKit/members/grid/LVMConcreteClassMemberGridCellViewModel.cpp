/*
 * Holds what one grid tile shows and reports user actions to the grid through a weakly held
 * delegate. Setters announce a value only when it changes, so the grid can push its state to every
 * cell again and again without waking observers. The remaining values are computed from the
 * current member view model on each read, and the key table tells observers which paths those
 * values depend on.
 */
#include "LessonaryViewModelKit/members/grid/LVMConcreteClassMemberGridCellViewModel.h"

#include "MentorixKit/client/MXKClassMember.h"

// Leaves selected_ alone: the delegate decides what the toggle means and calls setSelected back.
// Without a living delegate nothing happens.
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

// Compares pointers, so another object for the same member still replaces the old one and is
// announced.
void LVMConcreteClassMemberGridCellViewModel::setViewModel(LVMClassMemberViewModelRef viewModel) {
  if (viewModel != viewModel_) setValueAnnouncing("viewModel", viewModel_, std::move(viewModel));
}

// Null while the cell has no view model. The grid matches cells to members by this value.
MXKStudentDevicePairIdentifierRef LVMConcreteClassMemberGridCellViewModel::identifier() const {
  return viewModel_ ? viewModel_->studentDevicePairIdentifier() : nullptr;
}

std::shared_ptr<MXKClassMember> LVMConcreteClassMemberGridCellViewModel::backingClassMember() const {
  return viewModel_ ? viewModel_->backingClassMember() : nullptr;
}

const LVMObservableKeyTable& LVMConcreteClassMemberGridCellViewModel::observableKeys() {
  using Cell = LVMConcreteClassMemberGridCellViewModel;
  // Derived keys list the paths they are computed from. "dropInteractionEnabled" needs two, since
  // going offline and entering select mode each turn it off.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Cell>()
          .key("selected", &Cell::isSelected)
          .key("inSelectionMode", &Cell::isInSelectionMode)
          .key("viewModel", &Cell::viewModel)
          .key("identifier", &Cell::identifier, {"viewModel.studentDevicePairIdentifier"})
          .key("displayMode", &Cell::displayMode, {"viewModel.displayMode"})
          .key("beingRemoved", &Cell::isBeingRemoved, {"viewModel.beingRemoved"})
          .key("appearsOnline", &Cell::appearsOnline, {"viewModel.online"})
          .key("dropInteractionEnabled", &Cell::isDropInteractionEnabled, {"viewModel.online", "inSelectionMode"})
          .key("backingClassMember", &Cell::backingClassMember, {"viewModel.backingClassMember"})
          .link("viewModel", [](const Cell& cell) -> PFObservable* {
            // Read from the cell on each call, so the "viewModel." paths lead to the current
            // member, or nowhere while there is none.
            return cell.viewModel_ ? &cell.viewModel_->observable() : nullptr;
          })
          .done("LVMConcreteClassMemberGridCellViewModel");
  return table;
}

PFValue LVMConcreteClassMemberGridCellViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

// The returned set is empty for derived keys too: their paths stand in the table, and keys_ is
// told here which key is about to be observed.
std::set<std::string> LVMConcreteClassMemberGridCellViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
