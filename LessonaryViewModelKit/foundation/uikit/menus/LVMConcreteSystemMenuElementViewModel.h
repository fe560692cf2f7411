#pragma once
// A menu-bar entry: a type, a title its delegate may replace, a key
// equivalent, an action, a hidden flag and a check mark its delegate
// decides. Both are asked anew on every read; without a delegate the entry
// shows its default title and no check mark.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMSystemMenuElementViewModel.h"
#include "platform/foundation/PFObject.h"

class LVMConcreteSystemMenuElementViewModel;

class LVMConcreteSystemMenuElementViewModelDelegate {
 public:
  virtual ~LVMConcreteSystemMenuElementViewModelDelegate() = default;
  virtual std::optional<std::string> systemMenuElementViewModelWantsCustomTitle(
      const LVMConcreteSystemMenuElementViewModel& element) = 0;
  virtual bool systemMenuElementViewModelWantsIsCheckmarked(const LVMConcreteSystemMenuElementViewModel& element) = 0;
};

class LVMConcreteSystemMenuElementViewModel : public PFObject, public LVMSystemMenuElementViewModel {
  LVM_NO_OBSERVABLE_KEYS(
      "its title and check mark are asked of its delegate on every read, when the menu bar rebuilds");

 public:
  // Keyboard modifier bits of `modifierFlags`.
  static constexpr std::uint64_t shiftKeyMask = 1ull << 17, controlKeyMask = 1ull << 18,
                                 optionKeyMask = 1ull << 19, commandKeyMask = 1ull << 20;

  // No input keys gives "".
  LVMConcreteSystemMenuElementViewModel(std::int64_t elementType, std::string title,
                                        std::optional<std::string> inputKeys, std::uint64_t modifierFlags,
                                        std::string action, bool isHidden,
                                        std::weak_ptr<LVMConcreteSystemMenuElementViewModelDelegate> delegate);

  // "MXKSystemMenuElement-" and the action's name.
  const std::string& identifier() const override { return identifier_; }
  std::int64_t elementType() const override { return elementType_; }
  bool isHidden() const override { return hidden_; }
  bool isCheckmarked() const override;
  std::string title() const override;
  const std::string& defaultTitle() const { return defaultTitle_; }
  const std::string& inputKeys() const override { return inputKeys_; }
  std::uint64_t modifierFlags() const override { return modifierFlags_; }
  const std::string& action() const override { return action_; }
  std::shared_ptr<LVMConcreteSystemMenuElementViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMConcreteSystemMenuElementViewModelDelegate> delegate) {
    delegate_ = std::move(delegate);
  }

 private:
  bool hidden_;
  std::string identifier_;
  std::int64_t elementType_;
  std::string inputKeys_;
  std::uint64_t modifierFlags_;
  std::string action_;
  std::weak_ptr<LVMConcreteSystemMenuElementViewModelDelegate> delegate_;
  std::string defaultTitle_;
};
