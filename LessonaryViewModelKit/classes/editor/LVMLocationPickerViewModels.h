#pragma once
// Choosing a new class's school location: the list of the school's
// locations sorted as a file browser sorts names (case-insensitive, numbers
// by value), one cell per location, and the editor's location row ("Select"
// until one is chosen). The three are immutable. Main thread.

#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"

class MXKLocation;
class LVMConcreteLocationCellViewModel;

class LVMConcreteLocationPickerViewModelDelegate {
 public:
  virtual ~LVMConcreteLocationPickerViewModelDelegate() = default;
  virtual void locationPickerDidSelectLocation(const std::shared_ptr<const MXKLocation>& location) = 0;
};

class LVMConcreteLocationCellViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteLocationCellViewModel(std::shared_ptr<const MXKLocation> location) : location_(std::move(location)) {}
  const std::shared_ptr<const MXKLocation>& location() const { return location_; }
  std::string locationName() const;
  std::string locationIdentifier() const;
  // Tells the picker it holds.
  void select();
  void setPicker(std::weak_ptr<class LVMConcreteLocationPickerViewModel> picker) { picker_ = std::move(picker); }

 private:
  std::shared_ptr<const MXKLocation> location_;
  std::weak_ptr<class LVMConcreteLocationPickerViewModel> picker_;
};

class LVMConcreteLocationPickerViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; choosing it tells its delegate");

 public:
  // One cell per location, sorted; each cell's picker is the new one.
  static std::shared_ptr<LVMConcreteLocationPickerViewModel> locationPickerWithLocations(
      const std::vector<std::shared_ptr<const MXKLocation>>& locations);

  std::string title() const;
  const std::vector<std::shared_ptr<LVMConcreteLocationCellViewModel>>& locationViewModels() const { return cells_; }
  void setDelegate(std::weak_ptr<LVMConcreteLocationPickerViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
  void locationCellWasSelected(const LVMConcreteLocationCellViewModel& cell);

 private:
  std::vector<std::shared_ptr<LVMConcreteLocationCellViewModel>> cells_;
  std::weak_ptr<LVMConcreteLocationPickerViewModelDelegate> delegate_;
};

// The editor's location row.
class LVMConcreteLocationPickerCellViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  explicit LVMConcreteLocationPickerCellViewModel(std::shared_ptr<const MXKLocation> location)
      : location_(std::move(location)) {}
  // The location's name, or "Select" while none (or one with an empty name).
  std::string locationName() const;
  std::string descriptionText() const;

 private:
  std::shared_ptr<const MXKLocation> location_;
};
