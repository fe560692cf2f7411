/*
 * Supplies the change test behind the older toolbar's two update methods, and its lookup of
 * properties by name. An update method compares the offered list with the stored one and calls the
 * matching setter only on a difference. Key reads try the table built here first and then fall
 * back to PFObservable.
 */
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMConcreteNavigationToolbarViewModel.h"

#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "MentorixKit/core/collections/MXKArrayAdditions.h"
#include "platform/foundation/PFValue.h"

namespace {
using Items = LVMNavigationToolbarViewModel::Items;

// Whether assigning `next` over `current` changes anything.
bool changes(const std::optional<Items>& current, const std::optional<Items>& next) {
  if (!current && !next) return false;
  // An absent list and a present but empty one count as different: going from std::nullopt to
  // Items() is announced.
  if (!current || !next) return true;
  return !mxk_isEqualToArrayWithEqualityPredicate(*current, *next, [](const auto& a, const auto& b) {
    // The same pointer, or two nulls, match at once. isEqual ignores the enabled flag and the
    // menu, so a new item that differs only there is no change, and the old object stays in the
    // toolbar.
    return a == b || (a && b && a->isEqual(*b));
  });
}
}  // namespace

void LVMConcreteNavigationToolbarViewModel::updateLeftItems(std::optional<Items> items) {
  if (changes(leftItems_, items)) setLeftItems(std::move(items));
}

void LVMConcreteNavigationToolbarViewModel::updateRightItems(std::optional<Items> items) {
  if (changes(rightItems_, items)) setRightItems(std::move(items));
}

const LVMObservableKeyTable& LVMConcreteNavigationToolbarViewModel::observableKeys() {
  using Toolbar = LVMConcreteNavigationToolbarViewModel;
  static const LVMObservableKeyTable table = LVMObservableKeyList<Toolbar>()
                                                 .key(LVMNavigationToolbarTitleKey, &Toolbar::title)
                                                 .key(LVMNavigationToolbarBackButtonItemKey, &Toolbar::backButtonItem)
                                                 .key(LVMNavigationToolbarLeftItemsKey, &Toolbar::leftItems)
                                                 .key(LVMNavigationToolbarRightItemsKey, &Toolbar::rightItems)
                                                 .done("LVMConcreteNavigationToolbarViewModel");
  return table;
}

PFValue LVMConcreteNavigationToolbarViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteNavigationToolbarViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  // No key here is derived from another, hence the empty set below; keys_ is told of the key
  // first.
  keys_.keyWillBeObserved(key);
  return {};
}
