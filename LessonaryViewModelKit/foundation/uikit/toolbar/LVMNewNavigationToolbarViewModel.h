#pragma once
// A screen's navigation toolbar: a title, an optional back button, an
// optional search field and two ordered groups of items, each published.
// The screen hands in five builder functions once; the toolbar runs them at
// creation and on every refresh() and publishes what they return, in the
// order title, back button, search item, left items, right items, each on
// every refresh (equal or not). The screen calls refresh() whenever
// something its builders read has changed; builders capture the screen
// weakly. Items are compared by identifier and kind, never by payload, so
// views can match old and new items across refreshes. Main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/menus/LVMMenuViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMResultBuilder.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/Published.h"

class LVMContextMenuViewModel;
class LVMNavigationToolbarButtonItemViewModel;
class LVMSearchBarViewModel;
class LVMSegmentedControlViewModel;
class MXKColor;
class MXKImage;

class LVMNewNavigationToolbarViewModel : public PFObject {
 public:
  class Item;
  using ItemRef = std::shared_ptr<Item>;
  using Items = std::vector<ItemRef>;
  // Builder functions of the left and right items (LVMResultBuilder.h).
  using ItemBuilder = LVMResultBuilder<ItemRef>;

  struct Builders {
    std::function<std::string()> title;
    std::function<ItemRef()> backButtonItem = [] { return ItemRef(); };
    std::function<ItemRef()> searchItem = [] { return ItemRef(); };
    std::function<Items()> leftItems = [] { return Items(); };
    std::function<Items()> rightItems = [] { return Items(); };
  };

  // The title builder is required. Runs refresh() once.
  explicit LVMNewNavigationToolbarViewModel(Builders builders);
  // A fixed title and back button; no search item.
  LVMNewNavigationToolbarViewModel(std::string title, ItemRef backButtonItem, std::function<Items()> leftItems,
                                   std::function<Items()> rightItems);
  // An empty title, nothing else.
  LVMNewNavigationToolbarViewModel();
  ~LVMNewNavigationToolbarViewModel() override;

  // Runs the builders and publishes their results.
  void refresh();

  const std::string& title() const { return title_.value(); }
  const ItemRef& backButtonItem() const { return backButtonItem_.value(); }
  const ItemRef& searchItem() const { return searchItem_.value(); }
  const Items& leftItems() const { return leftItems_.value(); }
  const Items& rightItems() const { return rightItems_.value(); }
  pub::AnyPublisher<std::string> titlePublisher() const { return title_.publisher(); }
  pub::AnyPublisher<ItemRef> backButtonItemPublisher() const { return backButtonItem_.publisher(); }
  pub::AnyPublisher<ItemRef> searchItemPublisher() const { return searchItem_.publisher(); }
  pub::AnyPublisher<Items> leftItemsPublisher() const { return leftItems_.publisher(); }
  pub::AnyPublisher<Items> rightItemsPublisher() const { return rightItems_.publisher(); }

 protected:
  // For toolbars whose values come from elsewhere (the older toolbars'
  // bridge), which assign the published properties themselves.
  void setTitle(std::string value) { title_.set(std::move(value)); }
  void setBackButtonItem(ItemRef value) { backButtonItem_.set(std::move(value)); }
  void setLeftItems(Items value) { leftItems_.set(std::move(value)); }
  void setRightItems(Items value) { rightItems_.set(std::move(value)); }

 private:
  pub::Published<std::string> title_{std::string()};
  pub::Published<ItemRef> backButtonItem_{nullptr};
  pub::Published<ItemRef> searchItem_{nullptr};
  pub::Published<Items> leftItems_{Items()};
  pub::Published<Items> rightItems_{Items()};
  Builders builders_;
};

// One toolbar item: fixed at creation except for its enabled flag, whose
// change the owner makes visible with its toolbar's refresh(). The older
// layer knows the class as "LVMNewNavigationToolbarItemViewModel".
class LVMNewNavigationToolbarViewModel::Item : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  using Handler = std::function<void()>;

  // A standard button.
  struct Back {
    std::string title;
  };
  struct Done {};
  struct Edit {};
  struct Stop {};
  struct Close {};
  using SystemItemKind = std::variant<Back, Done, Edit, Stop, Close>;

  // A symbol of the platform's set, or an image.
  struct SystemSymbol {
    std::string name;
  };
  struct CustomIcon {
    std::shared_ptr<MXKImage> image;
  };
  using Icon = std::variant<SystemSymbol, CustomIcon>;

  // The toolbar's own tint (what every item the library makes uses), the
  // label colour, the destructive colour, or a colour of its own.
  struct CustomTint {
    std::shared_ptr<MXKColor> color;
  };
  struct InheritTint {};
  struct LabelTint {};
  struct DestructiveTint {};
  using Tint = std::variant<CustomTint, InheritTint, LabelTint, DestructiveTint>;

  // What the item's primary and secondary actions do. Compared and hashed
  // by the cases of the two kinds alone.
  struct Interaction {
    struct Selection {
      Handler handler;
    };
    // The screen presents a popover anchored at the item.
    struct Popover {
      Handler handler;
    };
    struct Menu {
      LVMMenuViewModel menu;
    };
    struct LegacyMenu {
      std::shared_ptr<LVMContextMenuViewModel> viewModel;
    };
    struct None {};
    struct Kind {
      std::variant<Selection, Popover, Menu, LegacyMenu, None> value = None{};
      bool operator==(const Kind& other) const { return value.index() == other.value.index(); }
      std::size_t hash() const { return value.index(); }
    };

    Kind primary;
    Kind secondary;

    // Primary only; the secondary interaction is none.
    static Interaction selection(Handler handler) { return {{Selection{std::move(handler)}}, {}}; }
    static Interaction popover(Handler handler) { return {{Popover{std::move(handler)}}, {}}; }
    static Interaction menu(LVMMenuViewModel menu) { return {{Menu{std::move(menu)}}, {}}; }
    static Interaction none() { return {}; }

    bool operator==(const Interaction& other) const {
      return primary == other.primary && secondary == other.secondary;
    }
    std::size_t hash() const { return primary.hash() * 8 + secondary.hash(); }
  };

  // The item's kinds.
  struct SystemKind {
    SystemItemKind kind;
    Handler selectionHandler;
  };
  struct IconKind {
    Icon icon;
    Interaction interaction;
  };
  struct IconWithSideLabelKind {
    Icon icon;
    std::string sideDetail;
    Interaction interaction;
  };
  struct TitledKind {
    std::string title;
    std::optional<Icon> icon;
    Interaction interaction;
  };
  struct SegmentedControlKind {
    std::shared_ptr<LVMSegmentedControlViewModel> viewModel;
  };
  struct SearchKind {
    std::shared_ptr<LVMSearchBarViewModel> viewModel;
  };
  // An item of the older toolbars, drawn from that object's fields.
  struct LegacyKind {
    std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> viewModel;
  };
  struct FlexibleSpaceKind {};
  // The button that shows and hides the window's sidebar.
  struct ToggleSidebarKind {};

  struct Kind {
    // The case and, for the kinds with an interaction, the cases of its
    // primary and secondary kinds: all that item comparison looks at.
    struct Identity {
      std::size_t kindCase = 0;
      std::optional<std::pair<std::size_t, std::size_t>> interactionSignature;
      bool operator==(const Identity&) const = default;
      std::size_t hash() const;
    };

    using Value = std::variant<SystemKind, IconKind, IconWithSideLabelKind, TitledKind, SegmentedControlKind,
                               SearchKind, LegacyKind, FlexibleSpaceKind, ToggleSidebarKind>;
    template <class Case>
      requires std::is_constructible_v<Value, Case>
    Kind(Case value) : value(std::move(value)) {}

    Value value;

    Identity identity() const;
    bool operator==(const Kind& other) const { return identity() == other.identity(); }
    std::size_t hash() const { return identity().hash(); }
  };

  Item(std::string identifier, Kind kind, Tint tint = InheritTint{}, bool isEnabled = true,
       std::optional<std::string> accessibilityString = std::nullopt);
  // Wraps an older item: its identifier, kind legacy, the toolbar's tint,
  // enabled (the older item keeps its own enabled and hidden flags).
  explicit Item(std::shared_ptr<LVMNavigationToolbarButtonItemViewModel> legacyItem);
  ~Item() override;

  const std::string& id() const { return id_; }
  const std::string& identifier() const { return id_; }
  const Kind& kind() const { return kind_; }
  const Tint& tint() const { return tint_; }
  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool value) { isEnabled_ = value; }
  const std::optional<std::string>& accessibilityString() const { return accessibilityString_; }

  // The same identifier and kind identity.
  bool operator==(const Item& other) const { return id_ == other.id_ && kind_ == other.kind_; }
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string className() const override { return "LVMNewNavigationToolbarItemViewModel"; }

 private:
  std::string id_;
  Kind kind_;
  Tint tint_;
  bool isEnabled_;
  std::optional<std::string> accessibilityString_;
};
