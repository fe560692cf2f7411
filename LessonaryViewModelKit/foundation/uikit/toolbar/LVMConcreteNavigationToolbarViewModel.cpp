#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMConcreteNavigationToolbarViewModel.h"

#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "platform/foundation/PFValue.h"

namespace {
using Items = LVMNavigationToolbarViewModel::Items;

// Whether assigning `next` over `current` changes anything.
bool changes(const std::optional<Items>& current, const std::optional<Items>& next) {
  if (!current && !next) return false;
  if (!current || !next) return true;
  return !mxk_isEqualToArrayWithEqualityPredicate(*current, *next, [](const auto& a, const auto& b) {
    return a == b || (a && b && a->isEqual(*b));
  });
}

PFValue arrayValue(const std::optional<Items>& items) {
  if (!items) return PFValue();
  PFValue::Array array;
  for (const auto& item : *items) array.emplace_back(item);
  return PFValue(std::move(array));
}
}  // namespace

void LVMConcreteNavigationToolbarViewModel::updateLeftItems(std::optional<Items> items) {
  if (changes(leftItems_, items)) setLeftItems(std::move(items));
}

void LVMConcreteNavigationToolbarViewModel::updateRightItems(std::optional<Items> items) {
  if (changes(rightItems_, items)) setRightItems(std::move(items));
}

PFValue LVMConcreteNavigationToolbarViewModel::valueForKey(std::string_view key) const {
  if (key == LVMNavigationToolbarTitleKey) return title_ ? PFValue(*title_) : PFValue();
  if (key == LVMNavigationToolbarBackButtonItemKey) return backButtonItem_ ? PFValue(backButtonItem_) : PFValue();
  if (key == LVMNavigationToolbarLeftItemsKey) return arrayValue(leftItems_);
  if (key == LVMNavigationToolbarRightItemsKey) return arrayValue(rightItems_);
  return PFObservable::valueForKey(key);
}
