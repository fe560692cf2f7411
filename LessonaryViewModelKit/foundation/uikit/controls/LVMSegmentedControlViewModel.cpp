/*
 * Keeps one selected index and the marks of the items in step. make() gives each item a handler
 * that leads back to setSelectedIndex(), so a choice travels from an item's select() to the
 * control, then out through the index publisher and the chosen item's own handler.
 */
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSegmentedControlViewModel.h"

std::shared_ptr<LVMSegmentedControlViewModel> LVMSegmentedControlViewModel::make(Items items,
                                                                                 std::function<void()> deselectionHandler) {
  auto control = std::make_shared<LVMSegmentedControlViewModel>(std::move(items), std::move(deselectionHandler));
  // The control owns its items, so a shared pointer captured here would form a cycle and neither
  // side would be freed.
  std::weak_ptr<LVMSegmentedControlViewModel> weak = control;
  for (std::size_t i = 0; i < control->items_.size(); ++i)
    control->items_[i]->updateSegmentStateHandler_ = [weak, index = static_cast<int>(i)] {
      if (auto control = weak.lock()) control->setSelectedIndex(index);
    };
  return control;
}

LVMSegmentedControlViewModel::LVMSegmentedControlViewModel(Items items, std::function<void()> deselectionHandler)
    : items_(std::move(items)), deselectionHandler_(std::move(deselectionHandler)) {
  // The lowest marked position wins: flags false, true, true give 1.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->isSelected()) {
      selectedIndex_.set(static_cast<int>(i));
      break;
    }
}

std::shared_ptr<LVMSegmentedControlViewModel::Item> LVMSegmentedControlViewModel::selectedItem() const {
  const int index = selectedIndex();
  // Also covers -1, and the default index 0 when there are no items.
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size()) return nullptr;
  return items_[static_cast<std::size_t>(index)];
}

void LVMSegmentedControlViewModel::setSelectedIndex(int index) {
  const int count = static_cast<int>(items_.size());
  if (index != -1 && (index < 0 || index >= count)) return;
  const int current = selectedIndex();
  // With 1 current, index 2 gives true, while 1 or -1 gives false and leads to the clearing path
  // below.
  const bool choosesAnother = index != -1 && index != current;
  // Choosing the selected segment again with nothing to do on deselection
  // keeps it as it is, marked.
  if (!choosesAnother && !deselectionHandler_) return;
  if (current >= 0 && current < count) items_[static_cast<std::size_t>(current)]->setSelected(false);
  if (choosesAnother) {
    // Subscribers learn the new index before the segment is marked and its
    // handler runs.
    selectedIndex_.set(index);
    items_[static_cast<std::size_t>(index)]->setSelected(true);
    return;
  }
  // The old item is already unmarked, but selectedIndex() still returns its index while this
  // handler runs; -1 is published afterwards.
  deselectionHandler_();
  selectedIndex_.set(-1);
}
