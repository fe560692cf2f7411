#pragma once
// The older toolbar model: a title, a back button and left and right lists
// of older items. Adopters announce changes of the four keys below by
// key-value observation (views and the bridge to the newer toolbar follow
// them). An absent title or list reads as empty to the newer toolbar.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObservable.h"

class LVMNavigationToolbarButtonItemViewModel;

inline constexpr const char* LVMNavigationToolbarTitleKey = "title";
inline constexpr const char* LVMNavigationToolbarBackButtonItemKey = "backButtonItem";
inline constexpr const char* LVMNavigationToolbarLeftItemsKey = "leftItems";
inline constexpr const char* LVMNavigationToolbarRightItemsKey = "rightItems";

class LVMNavigationToolbarViewModel : public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  using ItemRef = std::shared_ptr<LVMNavigationToolbarButtonItemViewModel>;
  using Items = std::vector<ItemRef>;
  virtual std::optional<std::string> title() const = 0;
  virtual ItemRef backButtonItem() const = 0;
  virtual std::optional<Items> leftItems() const = 0;
  virtual std::optional<Items> rightItems() const = 0;
};
