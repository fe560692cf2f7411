#pragma once
// An entry of an older context menu: choosing it tells its menu first, then
// runs its own handler. Equal entries have the same title, icon, identifier
// and enabled flag (handler and destructive flag do not count).

#include <functional>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMContextMenuElementViewModel.h"
#include "platform/foundation/PFObject.h"

class MXKActionItem;

class LVMConcreteContextMenuElementViewModel : public PFObject, public LVMContextMenuElementViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; choosing it tells its delegate");

 public:
  LVMConcreteContextMenuElementViewModel(std::string title, std::shared_ptr<MXKImage> icon, std::string identifier,
                                         bool isEnabled, bool isDestructive, std::function<void()> selectionHandler);
  // The action's title (its button title when it has none), image,
  // identifier, enabled and destructive flags; no handler.
  explicit LVMConcreteContextMenuElementViewModel(const MXKActionItem& actionItem);

  const std::string& title() const override { return title_; }
  const std::shared_ptr<MXKImage>& icon() const override { return icon_; }
  const std::string& identifier() const override { return identifier_; }
  bool isEnabled() const override { return enabled_; }
  bool isDestructive() const override { return destructive_; }
  const std::function<void()>& selectionHandler() const { return selectionHandler_; }
  std::shared_ptr<LVMContextMenuElementViewModelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LVMContextMenuElementViewModelDelegate> delegate) { delegate_ = std::move(delegate); }

  void select() override;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  bool destructive_;
  bool enabled_;
  std::string title_;
  std::shared_ptr<MXKImage> icon_;
  std::string identifier_;
  std::weak_ptr<LVMContextMenuElementViewModelDelegate> delegate_;
  std::function<void()> selectionHandler_;
};
