/*
 * Keeps a row of background cells to one selection. A cell marks itself selected and then tells
 * its picker, which deselects the cell it held before and remembers the new one, so a selection
 * can start from a cell or from the picker and takes the same path. The picker owns the cells, and
 * they point back to it weakly.
 */
#include "LessonaryViewModelKit/classes/cards/LVMColorPickerViewModels.h"

#include <algorithm>

#include "MentorixKit/catalog/MXKCourseBackground.h"

void LVMConcreteCourseColorCollectionCellViewModel::select() {
  if (selected_) return;
  setValueAnnouncing("selected", selected_, true);
  if (auto picker = picker_.lock())
    picker->collectionCellViewModelDidSelect(sharedAs<LVMConcreteCourseColorCollectionCellViewModel>());
}

void LVMConcreteCourseColorCollectionCellViewModel::deselect() {
  // The picker is not told, so a caller that wants no selection at all goes through
  // clearSelection, which also drops the picker's reference.
  if (selected_) setValueAnnouncing("selected", selected_, false);
}

const LVMObservableKeyTable& LVMConcreteCourseColorCollectionCellViewModel::observableKeys() {
  using Cell = LVMConcreteCourseColorCollectionCellViewModel;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Cell>()
                                                 .key("selected", &Cell::isSelected)
                                                 .done("LVMConcreteCourseColorCollectionCellViewModel");
  return table;
}

PFValue LVMConcreteCourseColorCollectionCellViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteCourseColorCollectionCellViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

std::shared_ptr<LVMConcreteColorPickerCellViewModel> LVMConcreteColorPickerCellViewModel::make(
    std::int64_t backgroundCollectionType, const std::shared_ptr<const MXKCourseBackground>& preselectedBackground) {
  auto picker = std::make_shared<LVMConcreteColorPickerCellViewModel>();
  // A negative type counts as 0, because the cast to unsigned would turn -1 into
  // 18446744073709551615.
  for (const auto& background :
       MXKCourseBackground::backgroundsForCollectionType(static_cast<std::uint64_t>(std::max<std::int64_t>(backgroundCollectionType, 0)))) {
    auto cell = std::make_shared<LVMConcreteCourseColorCollectionCellViewModel>(background);
    // Linked before the preselection below: an unlinked cell would turn selected while
    // selectedCell_ stayed null.
    cell->setPicker(picker);
    picker->cells_.push_back(std::move(cell));
  }
  picker->selectCellWithBackground(preselectedBackground);
  return picker;
}

void LVMConcreteColorPickerCellViewModel::selectCellWithBackground(const std::shared_ptr<const MXKCourseBackground>& background) {
  if (!background) {
    if (!cells_.empty()) cells_.front()->select();
    return;
  }
  for (const auto& cell : cells_)
    if (cell->background() && cell->background()->isEqual(*background)) {
      // selectedCell_ is set by the cell's call back to the picker, not here.
      cell->select();
      return;
    }
}

void LVMConcreteColorPickerCellViewModel::clearSelection() {
  if (selectedCell_) selectedCell_->deselect();
  selectedCell_ = nullptr;
}

void LVMConcreteColorPickerCellViewModel::collectionCellViewModelDidSelect(
    const std::shared_ptr<LVMConcreteCourseColorCollectionCellViewModel>& cell) {
  // The new cell is selected already when this runs: going from A to B, B turns on first, then A
  // turns off.
  if (selectedCell_ && selectedCell_ != cell) selectedCell_->deselect();
  selectedCell_ = cell;
}
