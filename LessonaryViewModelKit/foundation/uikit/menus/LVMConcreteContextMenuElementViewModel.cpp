/*
 * Gives a context menu entry its construction, selection and value semantics. Hash and description
 * are drawn from title, icon and identifier, and equality weighs the enabled flag as well. A
 * choice enters through select() and leaves through the weakly held delegate and the entry's
 * handler.
 */
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMConcreteContextMenuElementViewModel.h"

#include <typeinfo>

#include "MentorixKit/client/MXKActionItem.h"
#include "platform/foundation/PFFormat.h"

LVMConcreteContextMenuElementViewModel::LVMConcreteContextMenuElementViewModel(
    std::string title, std::shared_ptr<MXKImage> icon, std::string identifier, bool isEnabled, bool isDestructive,
    std::function<void()> selectionHandler)
    : destructive_(isDestructive),
      enabled_(isEnabled),
      title_(std::move(title)),
      icon_(std::move(icon)),
      identifier_(std::move(identifier)),
      selectionHandler_(std::move(selectionHandler)) {}

// An empty action title with the button title "Save" gives "Save". The handler is null, so
// choosing such an entry is only reported to the delegate.
LVMConcreteContextMenuElementViewModel::LVMConcreteContextMenuElementViewModel(const MXKActionItem& actionItem)
    : LVMConcreteContextMenuElementViewModel(
          actionItem.actionTitle().empty() ? actionItem.buttonTitle() : actionItem.actionTitle(), actionItem.image(),
          actionItem.identifier(), actionItem.isEnabled(), actionItem.isDestructive(), nullptr) {}

void LVMConcreteContextMenuElementViewModel::select() {
  if (auto delegate = this->delegate())
    delegate->menuElementDidSelect(std::shared_ptr<LVMContextMenuElementViewModel>(
        sharedAs<LVMConcreteContextMenuElementViewModel>()));
  // Runs whether or not a delegate was there to be told.
  if (selectionHandler_) selectionHandler_();
}

bool LVMConcreteContextMenuElementViewModel::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // Requires the exact same class, which keeps equality symmetric between base and derived objects
  // and makes the static_cast below valid.
  if (typeid(other) != typeid(*this)) return false;
  const auto& element = static_cast<const LVMConcreteContextMenuElementViewModel&>(other);
  // Images are objects: the same image, or none on both sides.
  return title_ == element.title_ && icon_ == element.icon_ && identifier_ == element.identifier_ &&
         enabled_ == element.enabled_;
}

std::size_t LVMConcreteContextMenuElementViewModel::hash() const {
  // The enabled flag is left out: two entries that differ only in it share a hash but are unequal,
  // which hashing allows. Equal entries still hash alike.
  return std::hash<std::string>()(title_) ^ (icon_ ? std::hash<const void*>()(icon_.get()) : 0) ^
         std::hash<std::string>()(identifier_);
}

std::string LVMConcreteContextMenuElementViewModel::description() const {
  // The icon is shown by its address, the same identity that isEqual() compares.
  const std::string icon = icon_ ? PFFormat("%p", static_cast<const void*>(icon_.get())) : std::string("(null)");
  const std::string pairs =
      PFFormat("%@=%@", "title", title_) + ", " + PFFormat("%@=%@", "icon", icon) + ", " +
      PFFormat("%@=%@", "identifier", identifier_);
  return PFFormat("<%@: %@>", className(), pairs);
}
