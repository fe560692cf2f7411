/*
 * Lists "enabled" as the button's observable key and answers key lookups from that list first.
 */
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"

const LVMObservableKeyTable& LVMConcreteButtonViewModel::observableKeys() {
  using Button = LVMConcreteButtonViewModel;
  // Built once, on the first call, then shared by all buttons.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Button>().key("enabled", &Button::isEnabled).done("LVMConcreteButtonViewModel");
  return table;
}

PFValue LVMConcreteButtonViewModel::valueForKey(std::string_view key) const {
  // Keys the table lacks go to PFObservable.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteButtonViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
