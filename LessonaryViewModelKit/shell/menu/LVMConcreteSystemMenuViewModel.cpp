/*
 * Keeps the list of menu elements and passes questions and requests between them, the screens and
 * the app. An element asks the model for a custom title or check mark, and the model puts the
 * question to its live delegates in the order they were added. A rebuild request goes outward
 * instead, to the subscribed blocks. Delegates are held weakly and pruned when used, while a
 * subscription stays until its cancelable erases it.
 */
#include "LessonaryViewModelKit/shell/menu/LVMConcreteSystemMenuViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/core/setup/MXKAppConstants.h"
#include "platform/foundation/PFAssert.h"

const std::shared_ptr<LVMConcreteSystemMenuViewModel>& LVMConcreteSystemMenuViewModel::shared() {
  // Never destroyed: the app's objects reach it as they go at exit.
  static const auto* menu = new std::shared_ptr<LVMConcreteSystemMenuViewModel>(make());
  return *menu;
}

std::shared_ptr<LVMConcreteSystemMenuViewModel> LVMConcreteSystemMenuViewModel::make() {
  auto menu = std::make_shared<LVMConcreteSystemMenuViewModel>();
  // A separate step after construction, because shared_from_this() works only once a shared_ptr
  // owns the model.
  menu->buildElements();
  return menu;
}

void LVMConcreteSystemMenuViewModel::buildElements() {
  // The elements ask this model for their titles and check marks.
  std::weak_ptr<LVMConcreteSystemMenuElementViewModelDelegate> self =
      std::static_pointer_cast<LVMConcreteSystemMenuViewModel>(shared_from_this());
// Pushes one element per table row, in row order. ElementIndex is generated from the same rows, so
// openNewWindowCommand() reads elements_[0] and removeStudentCommand() reads elements_[1]; an
// extra push before or between the rows would shift the getters.
#define LVM_BUILD_MENU_ELEMENT(getter, type, title, comment, keys, modifiers, action, hidden)                   \
  elements_.push_back(std::make_shared<LVMConcreteSystemMenuElementViewModel>(                                 \
      type, LVMLocalizedString(title, comment), std::optional<std::string>(keys), modifiers, action, hidden, self));
  LVM_SYSTEM_MENU_ELEMENTS(LVM_BUILD_MENU_ELEMENT)
#undef LVM_BUILD_MENU_ELEMENT
}

std::string LVMConcreteSystemMenuViewModel::actionsMenuTitle() const {
  return LVMLocalizedString("Actions", "Actions system menu title");
}

void LVMConcreteSystemMenuViewModel::addDelegate(const std::shared_ptr<LVMSystemMenuViewModelDelegate>& delegate) {
  PF_ASSERT_MAIN_THREAD();
  if (!delegate) return;
  // Dropping the old entry before appending keeps a delegate listed once and moves it to the end:
  // adding A to [A, B] gives [B, A], so B now answers first.
  std::erase_if(delegates_, [&](const auto& weak) { return weak.expired() || weak.lock() == delegate; });
  delegates_.push_back(delegate);
}

std::vector<std::shared_ptr<LVMSystemMenuViewModelDelegate>> LVMConcreteSystemMenuViewModel::liveDelegates() {
  std::erase_if(delegates_, [](const auto& weak) { return weak.expired(); });
  // The strong references keep the delegates alive while they are asked, and a delegate may call
  // addDelegate meanwhile without disturbing the caller's loop.
  std::vector<std::shared_ptr<LVMSystemMenuViewModelDelegate>> live;
  for (const auto& weak : delegates_)
    if (auto delegate = weak.lock()) live.push_back(std::move(delegate));
  return live;
}

void LVMConcreteSystemMenuViewModel::setNeedsRebuild() {
  PF_ASSERT_MAIN_THREAD();
  // The subscribers of this moment: a block that subscribes or cancels
  // changes only later rebuilds.
  std::vector<std::function<void()>> blocks;
  for (const auto& [uuid, block] : rebuildSubscriptionsByUUID_) blocks.push_back(block);
  for (const auto& block : blocks) block();
}

std::shared_ptr<MXKBlockCancelable> LVMConcreteSystemMenuViewModel::subscribeToRebuildEventsWithSinkBlock(
    std::function<void()> block) {
  PF_ASSERT_MAIN_THREAD();
  const PFUUID uuid = PFUUID::UUID();
  rebuildSubscriptionsByUUID_[uuid] = std::move(block);
  std::weak_ptr<PFObject> weakSelf = weak_from_this();
  // Holds only a weak reference and the key, so cancelling after the model is gone does nothing,
  // and erasing a key already removed is harmless.
  return std::make_shared<MXKBlockCancelable>([weakSelf, uuid] {
    if (auto self = std::static_pointer_cast<LVMConcreteSystemMenuViewModel>(weakSelf.lock()))
      self->rebuildSubscriptionsByUUID_.erase(uuid);
  });
}

std::optional<std::string> LVMConcreteSystemMenuViewModel::systemMenuElementViewModelWantsCustomTitle(
    const LVMConcreteSystemMenuElementViewModel& element) {
  for (const auto& delegate : liveDelegates())
    if (auto title = delegate->systemMenuViewModelCustomTitleForElementWithAction(*this, element.action())) return title;
  return std::nullopt;
}

bool LVMConcreteSystemMenuViewModel::systemMenuElementViewModelWantsIsCheckmarked(
    const LVMConcreteSystemMenuElementViewModel& element) {
  for (const auto& delegate : liveDelegates())
    if (delegate->systemMenuViewModelIsElementWithActionCheckmarked(*this, element.action())) return true;
  return false;
}
