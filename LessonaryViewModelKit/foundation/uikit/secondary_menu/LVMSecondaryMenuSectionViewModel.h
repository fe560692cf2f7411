#pragma once
// An ordered list of secondary-menu rows with an optional title, which
// becomes the section's first row (a header row), and the filtered view of
// its rows that a search leaves. The full list never changes after
// construction; a section is compared by its identifier. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFUUID.h"

class LVMSecondaryMenuItemViewModel;

class LVMSecondaryMenuSectionViewModel {
  LVM_NO_OBSERVABLE_KEYS("its rows are fixed when made; its menu publishes the sections a search leaves");

 public:
  using Items = std::vector<std::shared_ptr<LVMSecondaryMenuItemViewModel>>;

  LVMSecondaryMenuSectionViewModel(std::optional<std::string> title, Items items);
  virtual ~LVMSecondaryMenuSectionViewModel();
  LVMSecondaryMenuSectionViewModel(const LVMSecondaryMenuSectionViewModel&) = delete;
  LVMSecondaryMenuSectionViewModel& operator=(const LVMSecondaryMenuSectionViewModel&) = delete;

  const PFUUID& id() const { return id_; }
  // The rows to show: the filtered ones once the section has been filtered,
  // else all of them.
  virtual const Items& itemViewModels() const { return filteredItems_ ? *filteredItems_ : allItems_; }
  virtual const std::optional<Items>& filteredItems() const { return filteredItems_; }
  virtual void setFilteredItems(std::optional<Items> items) { filteredItems_ = std::move(items); }
  // Changing it later leaves the header row as it is.
  virtual const std::optional<std::string>& title() const { return title_; }
  virtual void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

  // Keeps, of all rows (the header among them), those in `segment` when one
  // is given (rows without a segment drop out), then those whose main text
  // contains `text` when it is not empty: both sides lower-cased by the
  // Unicode mapping without locale, so case does not count but accents do.
  // The result is the filtered list even when nothing was filtered.
  virtual void filterItems(const std::optional<std::string>& text, const std::optional<std::string>& segment);

  bool operator==(const LVMSecondaryMenuSectionViewModel& other) const { return id_ == other.id_; }
  virtual std::size_t hash() const { return id_.hash(); }

 private:
  PFUUID id_;
  std::optional<Items> filteredItems_;
  Items allItems_;
  std::optional<std::string> title_;
};
