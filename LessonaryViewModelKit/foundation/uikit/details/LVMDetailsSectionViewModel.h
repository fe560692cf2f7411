#pragma once
// A section of a detail screen: its header row (an empty one when none is
// given) followed by its rows, so it always has at least one row. Compared
// by its identifier. Main thread.

#include <memory>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/details/LVMDetailSectionHeaderViewModel.h"

class LVMDetailsSectionViewModel {
  LVM_NO_OBSERVABLE_KEYS("the detail screen that holds it publishes its sections anew on a change");

 public:
  using Items = std::vector<std::shared_ptr<LVMDetailViewModel>>;

  LVMDetailsSectionViewModel(std::shared_ptr<LVMDetailSectionHeaderViewModel> header, const Items& items)
      : id_(PFUUID::UUID()) {
    if (!header)
      header = std::make_shared<LVMDetailSectionHeaderViewModel>(true, std::nullopt, std::nullopt, std::nullopt, nullptr);
    itemViewModels_.reserve(items.size() + 1);
    itemViewModels_.push_back(std::move(header));
    itemViewModels_.insert(itemViewModels_.end(), items.begin(), items.end());
  }
  virtual ~LVMDetailsSectionViewModel() = default;
  LVMDetailsSectionViewModel(const LVMDetailsSectionViewModel&) = delete;
  LVMDetailsSectionViewModel& operator=(const LVMDetailsSectionViewModel&) = delete;

  const PFUUID& id() const { return id_; }
  // The header first.
  virtual const Items& itemViewModels() const { return itemViewModels_; }
  virtual void setItemViewModels(Items items) { itemViewModels_ = std::move(items); }

  bool operator==(const LVMDetailsSectionViewModel& other) const { return id_ == other.id_; }
  virtual std::size_t hash() const { return id_.hash(); }

 private:
  PFUUID id_;
  Items itemViewModels_;
};
