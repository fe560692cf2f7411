#pragma once
// The stack of menus of a popover with drill-down: the first entry is the
// root menu, each further entry a menu opened from a row of the one below.
// Owners push by appending an entry and pop by removing the last one; every
// change is published at once. Main thread.

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/Published.h"

// An entry type of a menu stack: compared and hashed as a value.
template <class T>
concept LVMSecondaryMenuNavigationItemIdentifier = std::equality_comparable<T> && requires(const T& entry) {
  { std::hash<T>()(entry) } -> std::convertible_to<std::size_t>;
};

template <LVMSecondaryMenuNavigationItemIdentifier Entry>
class LVMSecondaryMenuNavigationViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Stack = std::vector<Entry>;

  // A stack of the one entry.
  explicit LVMSecondaryMenuNavigationViewModel(Entry initial) { append(std::move(initial)); }

  virtual const Stack& stack() const { return stack_.value(); }
  virtual void setStack(Stack stack) { stack_.set(std::move(stack)); }
  virtual pub::AnyPublisher<Stack> stackPublisher() const { return stack_.publisher(); }
  void append(Entry entry) {
    stack_.modify([&](Stack& stack) { stack.push_back(std::move(entry)); });
  }
  // Does nothing on an empty stack.
  void removeLast() {
    if (stack().empty()) return;
    stack_.modify([](Stack& stack) { stack.pop_back(); });
  }

  // The menu of the first entry, for the view's first page.
  virtual std::shared_ptr<LVMSecondaryMenuViewModel> rootSecondaryMenu() const {
    if constexpr (std::is_same_v<Entry, LVMSecondaryMenuViewModel::SecondaryMenuItemKind>) {
      if (!stack().empty()) return stack().front().viewModel;
    }
    return nullptr;
  }

 private:
  pub::Published<Stack> stack_{Stack{}};
};

using LVMSecondaryMenuStackNavigationViewModel =
    LVMSecondaryMenuNavigationViewModel<LVMSecondaryMenuViewModel::SecondaryMenuItemKind>;
