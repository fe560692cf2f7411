/*
 * Carries a selection up from a location cell to whoever listens: the cell calls its picker, which
 * hands the cell's location to its delegate. The picker owns the cells, while the links back up
 * are weak, so a selection made after the picker or the delegate is gone does nothing.
 */
#include "LessonaryViewModelKit/classes/editor/LVMLocationPickerViewModels.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "platform/foundation/PFStringServices.h"

std::string LVMConcreteLocationCellViewModel::locationName() const { return location_->name(); }
std::string LVMConcreteLocationCellViewModel::locationIdentifier() const { return location_->identifier(); }

void LVMConcreteLocationCellViewModel::select() {
  if (auto picker = picker_.lock()) picker->locationCellWasSelected(*this);
}

std::shared_ptr<LVMConcreteLocationPickerViewModel> LVMConcreteLocationPickerViewModel::locationPickerWithLocations(
    const std::vector<std::shared_ptr<const MXKLocation>>& locations) {
  auto picker = std::make_shared<LVMConcreteLocationPickerViewModel>();
  for (const auto& location : locations) {
    // A null entry gets no cell, because the cell's name and identifier getters dereference the
    // location without a check, and the sort below calls the name getter.
    if (!location) continue;
    auto cell = std::make_shared<LVMConcreteLocationCellViewModel>(location);
    cell->setPicker(picker);
    picker->cells_.push_back(std::move(cell));
  }
  // Stable, so locations whose names compare equal keep the order they had in the input.
  std::stable_sort(picker->cells_.begin(), picker->cells_.end(), [](const auto& a, const auto& b) {
    return PFLocalizedStandardCompare(a->locationName(), b->locationName()) == PFComparisonResult::Ascending;
  });
  return picker;
}

std::string LVMConcreteLocationPickerViewModel::title() const {
  return LVMLocalizedString("Locations", "Title of the list of school locations");
}

void LVMConcreteLocationPickerViewModel::locationCellWasSelected(const LVMConcreteLocationCellViewModel& cell) {
  if (auto delegate = delegate_.lock()) delegate->locationPickerDidSelectLocation(cell.location());
}

std::string LVMConcreteLocationPickerCellViewModel::locationName() const {
  if (location_ && !location_->name().empty()) return location_->name();
  return LVMLocalizedString("Select", "The location row before a location is chosen");
}

std::string LVMConcreteLocationPickerCellViewModel::descriptionText() const {
  return LVMLocalizedString("Location", "Label of the location row");
}
