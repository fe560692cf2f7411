/*
 * Lists "hidden" as the popup's observable key and answers key lookups from that list before the
 * base class.
 */
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMActivityPopupViewModel.h"

const LVMObservableKeyTable& LVMConcreteActivityPopupViewModel::observableKeys() {
  using Popup = LVMConcreteActivityPopupViewModel;
  // Built on the first call and shared by all popups.
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Popup>().key("hidden", &Popup::isHidden).done("LVMConcreteActivityPopupViewModel");
  return table;
}

PFValue LVMConcreteActivityPopupViewModel::valueForKey(std::string_view key) const {
  // A key outside the table falls through to PFObservable.
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteActivityPopupViewModel::keyPathsForValuesAffectingKey(std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}
