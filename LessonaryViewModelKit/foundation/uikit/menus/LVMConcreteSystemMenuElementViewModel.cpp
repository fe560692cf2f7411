/*
 * Builds a menu-bar entry and works out the two values that depend on its weakly held delegate,
 * the title and the check mark.
 */
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteSystemMenuElementViewModel.h"

#include "platform/foundation/PFFormat.h"

// identifier_ is declared before action_, so it is formatted before the action string is moved
// away; keep that member order.
LVMConcreteSystemMenuElementViewModel::LVMConcreteSystemMenuElementViewModel(
    std::int64_t elementType, std::string title, std::optional<std::string> inputKeys, std::uint64_t modifierFlags,
    std::string action, bool isHidden, std::weak_ptr<LVMConcreteSystemMenuElementViewModelDelegate> delegate)
    : hidden_(isHidden),
      identifier_(PFFormat("MXKSystemMenuElement-%@", action)),
      elementType_(elementType),
      inputKeys_(inputKeys ? std::move(*inputKeys) : std::string()),
      modifierFlags_(modifierFlags),
      action_(std::move(action)),
      delegate_(std::move(delegate)),
      defaultTitle_(std::move(title)) {}

std::string LVMConcreteSystemMenuElementViewModel::title() const {
  // Only nullopt falls back to the default title; an empty custom string is returned as it is.
  if (auto delegate = this->delegate())
    if (auto custom = delegate->systemMenuElementViewModelWantsCustomTitle(*this)) return *custom;
  return defaultTitle_;
}

bool LVMConcreteSystemMenuElementViewModel::isCheckmarked() const {
  auto delegate = this->delegate();
  return delegate && delegate->systemMenuElementViewModelWantsIsCheckmarked(*this);
}
