#pragma once
// The background-colour row of a class editor: one cell per background of
// the editor's collection type, in the collection's order, with at most one
// selected. The row does not change the class: the editor applies the
// chosen cell's background (selectBackground). A cell's "selected" is
// observable (observableKeys() in the .cpp). Main thread.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"
#include "platform/foundation/PFValue.h"

class MXKCourseBackground;
class LVMConcreteColorPickerCellViewModel;

class LVMConcreteCourseColorCollectionCellViewModel : public PFObject, public PFObservable {
 public:
  explicit LVMConcreteCourseColorCollectionCellViewModel(std::shared_ptr<const MXKCourseBackground> background)
      : background_(std::move(background)) {}
  const std::shared_ptr<const MXKCourseBackground>& background() const { return background_; }
  bool isSelected() const { return selected_; }
  // Nothing when selected already; otherwise selected, and the picker told.
  void select();
  void deselect();
  void setPicker(std::weak_ptr<LVMConcreteColorPickerCellViewModel> picker) { picker_ = std::move(picker); }

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::shared_ptr<const MXKCourseBackground> background_;
  bool selected_ = false;
  std::weak_ptr<LVMConcreteColorPickerCellViewModel> picker_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteColorPickerCellViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its cells announce their selection; the editor reads the selected cell when it applies it");

 public:
  // The preselected background's cell selected (none: the first cell).
  static std::shared_ptr<LVMConcreteColorPickerCellViewModel> make(
      std::int64_t backgroundCollectionType, const std::shared_ptr<const MXKCourseBackground>& preselectedBackground);

  const std::vector<std::shared_ptr<LVMConcreteCourseColorCollectionCellViewModel>>& backgrounds() const { return cells_; }
  const std::shared_ptr<LVMConcreteCourseColorCollectionCellViewModel>& selectedCell() const { return selectedCell_; }
  // None: the first cell; a background not offered selects nothing.
  void selectCellWithBackground(const std::shared_ptr<const MXKCourseBackground>& background);
  void clearSelection();
  void collectionCellViewModelDidSelect(const std::shared_ptr<LVMConcreteCourseColorCollectionCellViewModel>& cell);

 private:
  std::vector<std::shared_ptr<LVMConcreteCourseColorCollectionCellViewModel>> cells_;
  std::shared_ptr<LVMConcreteCourseColorCollectionCellViewModel> selectedCell_;
};
