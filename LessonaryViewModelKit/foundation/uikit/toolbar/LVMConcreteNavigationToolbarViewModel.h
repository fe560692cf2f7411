/*
 * Stores an older toolbar's four values and hands them to whoever observes it. Values enter
 * silently through the constructor, or through setters that pass the stored field and its key to
 * setValueAnnouncing. Readers use the typed getters or a key, which keys_ resolves with the table
 * from observableKeys.
 */
#pragma once
// The plain older toolbar: four properties, each setter announcing its key.
// updateLeftItems and updateRightItems skip a list equal (item by item) to
// the current one, so they announce only real changes. Main thread.

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNavigationToolbarViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteNavigationToolbarViewModel : public PFObject, public LVMNavigationToolbarViewModel {
 public:
  LVMConcreteNavigationToolbarViewModel(std::optional<std::string> title, ItemRef backButtonItem,
                                        std::optional<Items> leftItems, std::optional<Items> rightItems)
      : title_(std::move(title)),
        backButtonItem_(std::move(backButtonItem)),
        leftItems_(std::move(leftItems)),
        rightItems_(std::move(rightItems)) {}
  // Both lists start present but empty, so updateLeftItems(Items()) on a new toolbar does nothing,
  // while updateLeftItems(std::nullopt) still goes through the setter.
  LVMConcreteNavigationToolbarViewModel() : LVMConcreteNavigationToolbarViewModel(std::nullopt, nullptr, Items(), Items()) {}

  std::optional<std::string> title() const override { return title_; }
  void setTitle(std::optional<std::string> value) {
    setValueAnnouncing(LVMNavigationToolbarTitleKey, title_, std::move(value));
  }
  ItemRef backButtonItem() const override { return backButtonItem_; }
  void setBackButtonItem(ItemRef value) {
    setValueAnnouncing(LVMNavigationToolbarBackButtonItemKey, backButtonItem_, std::move(value));
  }
  // Returns a copy: changing it leaves the toolbar as it was until the list is handed back through
  // setLeftItems or updateLeftItems.
  std::optional<Items> leftItems() const override { return leftItems_; }
  void setLeftItems(std::optional<Items> value) {
    setValueAnnouncing(LVMNavigationToolbarLeftItemsKey, leftItems_, std::move(value));
  }
  std::optional<Items> rightItems() const override { return rightItems_; }
  void setRightItems(std::optional<Items> value) {
    setValueAnnouncing(LVMNavigationToolbarRightItemsKey, rightItems_, std::move(value));
  }

  void updateLeftItems(std::optional<Items> items);
  void updateRightItems(std::optional<Items> items);

  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::optional<std::string> title_;
  ItemRef backButtonItem_;
  std::optional<Items> leftItems_;
  std::optional<Items> rightItems_;
  // Being declared last, it receives *this after the four values above are initialised, as members
  // are set up in declaration order.
  LVMObservableKeys keys_{*this, observableKeys()};
};
