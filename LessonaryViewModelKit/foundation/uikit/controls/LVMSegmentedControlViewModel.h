#pragma once
// A row of icon segments of which at most one is selected. The view shows
// the items and calls an item's select() when the teacher chooses it; the
// control moves the selection and publishes the selected index (-1 for
// none, reachable only with a deselection handler: choosing the selected
// segment again then clears the selection). Without a deselection handler,
// choosing the selected segment again changes nothing: it stays marked.
// Compared by identity. Main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/publish/Published.h"

class LVMSegmentedControlViewModel : public std::enable_shared_from_this<LVMSegmentedControlViewModel> {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  class Item {
   public:
    Item(std::string iconName, std::optional<std::string> accessibilityLabel, bool isSelected,
         std::function<void()> selectionHandler)
        : iconName_(std::move(iconName)),
          accessibilityLabel_(std::move(accessibilityLabel)),
          isSelected_(isSelected),
          selectionHandler_(std::move(selectionHandler)) {}
    virtual ~Item() = default;

    const std::string& iconName() const { return iconName_; }
    const std::optional<std::string>& accessibilityLabel() const { return accessibilityLabel_; }
    virtual bool isSelected() const { return isSelected_; }
    // The teacher chose the segment: asks the control that holds the item
    // to select it (an item no control holds does nothing).
    virtual void select() {
      if (updateSegmentStateHandler_) updateSegmentStateHandler_();
    }

   private:
    friend class LVMSegmentedControlViewModel;
    // Every assignment of true runs the selection handler, also when the
    // item was already marked.
    void setSelected(bool value) {
      isSelected_ = value;
      if (value && selectionHandler_) selectionHandler_();
    }

    std::string iconName_;
    std::optional<std::string> accessibilityLabel_;
    bool isSelected_;
    std::function<void()> selectionHandler_;
    std::function<void()> updateSegmentStateHandler_;
  };
  using Items = std::vector<std::shared_ptr<Item>>;

  // The first item created selected gives the selected index (0 when none
  // is); no selection handler runs.
  static std::shared_ptr<LVMSegmentedControlViewModel> make(Items items,
                                                            std::function<void()> deselectionHandler = nullptr);
  // Use make(): the items reach their control through a weak pointer.
  LVMSegmentedControlViewModel(Items items, std::function<void()> deselectionHandler);
  virtual ~LVMSegmentedControlViewModel() = default;
  LVMSegmentedControlViewModel(const LVMSegmentedControlViewModel&) = delete;
  LVMSegmentedControlViewModel& operator=(const LVMSegmentedControlViewModel&) = delete;

  virtual int selectedIndex() const { return selectedIndex_.value(); }
  // Emits on every assignment of the index.
  virtual pub::AnyPublisher<int> selectedIndexPublisher() const { return selectedIndex_.publisher(); }
  const Items& items() const { return items_; }
  // Nothing while no segment is selected.
  virtual std::shared_ptr<Item> selectedItem() const;

  bool operator==(const LVMSegmentedControlViewModel& other) const { return this == &other; }

 private:
  void setSelectedIndex(int index);

  pub::Published<int> selectedIndex_{0};
  Items items_;
  std::function<void()> deselectionHandler_;
};
