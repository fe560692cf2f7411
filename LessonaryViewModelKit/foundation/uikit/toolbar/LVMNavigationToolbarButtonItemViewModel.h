#pragma once
// An item of the older toolbars, watched by key-value observation: every
// setter announces its key ("enabled", "hidden", "title", "icon",
// "sideDetailText", "menu", "accessibilityString"). It starts disabled: an
// owner that wants a usable item enables it. Equal items have the same
// class, identifier, type, title, icon, appearance and presentation style.
// Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class LVMContextMenuViewModel;
class MXKImage;

class LVMNavigationToolbarButtonItemViewModel : public PFObject, public PFObservable {
 public:
  using Handler = std::function<void()>;

  // itemType: 0 ordinary, 1 flexible space, 2 sidebar toggle, 3 back, 4 done.
  enum : std::int64_t { ordinaryItemType = 0, flexibleSpaceItemType, toggleSidebarItemType, backItemType, doneItemType };

  LVMNavigationToolbarButtonItemViewModel(std::string identifier, std::string title, std::shared_ptr<MXKImage> icon,
                                          std::int64_t itemType, std::int64_t itemAppearance,
                                          std::int64_t presentationStyle, Handler selectionHandler);

  static std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> flexibleSpaceItem();
  static std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> toggleSidebarItem();
  // A "Done" button with a new identifier on every call.
  static std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> doneButtonItemWithSelectionHandler(Handler handler);
  // Its handler does nothing.
  static std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> backButtonItemWithIdentifierTitle(
      std::string identifier, std::string title);
  static std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> itemWithIdentifier(
      std::string identifier, std::string title, std::shared_ptr<MXKImage> icon, std::int64_t itemAppearance,
      std::int64_t presentationStyle, Handler selectionHandler);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool value) { setValueAnnouncing("enabled", enabled_, value); }
  bool isHidden() const { return hidden_; }
  void setHidden(bool value) { setValueAnnouncing("hidden", hidden_, value); }
  const std::string& identifier() const { return identifier_; }
  std::int64_t itemType() const { return itemType_; }
  std::int64_t itemAppearance() const { return itemAppearance_; }
  std::int64_t presentationStyle() const { return presentationStyle_; }
  const std::string& title() const { return title_; }
  void setTitle(std::string value) { setValueAnnouncing("title", title_, std::move(value)); }
  const std::shared_ptr<MXKImage>& icon() const { return icon_; }
  void setIcon(std::shared_ptr<MXKImage> value) { setValueAnnouncing("icon", icon_, std::move(value)); }
  const std::optional<std::string>& sideDetailText() const { return sideDetailText_; }
  void setSideDetailText(std::optional<std::string> value) {
    setValueAnnouncing("sideDetailText", sideDetailText_, std::move(value));
  }
  const std::shared_ptr<LVMContextMenuViewModel>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<LVMContextMenuViewModel> value) { setValueAnnouncing("menu", menu_, std::move(value)); }
  // The title given at creation, until set otherwise.
  const std::string& accessibilityString() const { return accessibilityString_; }
  void setAccessibilityString(std::string value) {
    setValueAnnouncing("accessibilityString", accessibilityString_, std::move(value));
  }
  const Handler& selectionHandler() const { return selectionHandler_; }

  // Runs the handler, whatever the enabled and hidden flags say.
  void select();

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override { return std::hash<std::string>()(identifier_); }
  // Every field a view draws or compares by key, the fixed ones included.
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  bool enabled_ = false;
  bool hidden_ = false;
  std::string identifier_;
  std::int64_t itemType_;
  std::int64_t itemAppearance_;
  std::int64_t presentationStyle_;
  std::string title_;
  std::shared_ptr<MXKImage> icon_;
  std::optional<std::string> sideDetailText_;
  std::shared_ptr<LVMContextMenuViewModel> menu_;
  std::string accessibilityString_;
  Handler selectionHandler_;
  LVMObservableKeys keys_{*this, observableKeys()};
};
