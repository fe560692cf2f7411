/*
 * Turns each change of an older toolbar's title, back button or lists into a publication by the
 * newer one. An observer callback reads the current value from the older model, converts it and
 * passes it to the base's protected setter. The base constructor publishes empty values first, and
 * the initial call of each observation then replaces them.
 */
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMLegacyBackedNewNavigationToolbarViewModel.h"

#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarButtonItemViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarViewModel.h"

namespace {
using Toolbar = LVMNewNavigationToolbarViewModel;

// An absent list gives an empty one. Entries must not be null, since the Item constructor reads
// the older item's identifier.
Toolbar::Items wrapped(const std::optional<LVMNavigationToolbarViewModel::Items>& items) {
  Toolbar::Items out;
  if (!items) return out;
  out.reserve(items->size());
  for (const auto& item : *items) out.push_back(std::make_shared<Toolbar::Item>(item));
  return out;
}
}  // namespace

LVMLegacyBackedNewNavigationToolbarViewModel::LVMLegacyBackedNewNavigationToolbarViewModel(
    std::shared_ptr<LVMNavigationToolbarViewModel> backingViewModel)
    : LVMNewNavigationToolbarViewModel(Builders{.title = [] { return std::string(); }}),
      backingViewModel_(std::move(backingViewModel)) {
  // Needs a non-null model. It uses the member because the parameter has been moved from.
  subscribeToBackingToolbar(*backingViewModel_);
}

LVMLegacyBackedNewNavigationToolbarViewModel::~LVMLegacyBackedNewNavigationToolbarViewModel() = default;

void LVMLegacyBackedNewNavigationToolbarViewModel::subscribeToBackingToolbar(LVMNavigationToolbarViewModel& toolbar) {
  // The observations hold `this` without keeping it alive: they are this
  // toolbar's own members, released with it, and a released observation is
  // never called again.
  const auto options = PFKeyValueObservingOptionInitial | PFKeyValueObservingOptionNew;
  // A raw pointer is enough: backingViewModel_ owns the model and, declared before cancellables_,
  // is destroyed after the observations.
  LVMNavigationToolbarViewModel* backing = &toolbar;
  cancellables_.push_back(toolbar.addObserver(LVMNavigationToolbarTitleKey, options, [this, backing](const auto&) {
    setTitle(backing->title().value_or(std::string()));
  }));
  cancellables_.push_back(toolbar.addObserver(LVMNavigationToolbarBackButtonItemKey, options,
                                              [this, backing](const auto&) {
                                                auto item = backing->backButtonItem();
                                                // An absent back button stays null; wrapping it
                                                // would dereference a null item.
                                                setBackButtonItem(item ? std::make_shared<Item>(item) : nullptr);
                                              }));
  cancellables_.push_back(toolbar.addObserver(LVMNavigationToolbarLeftItemsKey, options, [this, backing](const auto&) {
    setLeftItems(wrapped(backing->leftItems()));
  }));
  cancellables_.push_back(toolbar.addObserver(LVMNavigationToolbarRightItemsKey, options, [this, backing](const auto&) {
    setRightItems(wrapped(backing->rightItems()));
  }));
}
