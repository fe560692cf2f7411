#pragma once
// A secondary menu: titled sections of rows that a screen shows in a
// popover (anchored at a detail row or at a row of another menu), in a
// popover with drill-down, or full screen. The menu owns its sections and
// its optional search, filters rows by the search text and segment, decides
// what the view shows when no row is left, and passes row events on to its
// delegate. It draws nothing: the view subscribes to its events and reads
// its settings. Screens derive their pickers from it. Main thread.
//
// Made with LVMSecondaryMenuViewModel::make(options), or make<Subclass>(...)
// for a screen's own menu, never with make_shared: the rows' delegate, the
// menu itself, is set once the menu is held.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuItemViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSearchViewModel.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFResult.h"
#include "platform/publish/PassthroughSubject.h"
#include "platform/publish/Published.h"

class LVMAgendaActionViewModel;
class LVMSecondaryMenuSectionViewModel;
class LVMSecondaryMenuViewModel;
class MXKAgendaAction;
class MXKAgendaItem;

class LVMSecondaryMenuDelegate {
 public:
  using Menu = LVMSecondaryMenuViewModel;
  using Item = LVMSecondaryMenuItemViewModel;
  virtual ~LVMSecondaryMenuDelegate() = default;
  virtual void secondaryMenuSelectedItem(const std::shared_ptr<Menu>& menu, const std::shared_ptr<Item>& item) = 0;
  virtual void secondaryMenuDismissed(const std::shared_ptr<Menu>& menu) = 0;
  virtual void secondaryMenuSelectedContextMenuItem(const std::shared_ptr<Menu>& menu,
                                                    const std::shared_ptr<Item::ContextMenuItem>& menuItem,
                                                    const std::shared_ptr<Item>& item) = 0;
  virtual void secondaryMenuSelectedMenuButton(const std::shared_ptr<Menu>& menu,
                                               const std::shared_ptr<Item::MenuButton>& button,
                                               const std::shared_ptr<Item>& item) = 0;
};

class LVMSecondaryMenuViewModel : public PFObject,
                                  public LVMSecondaryMenuItemDelegate,
                                  public LVMSecondaryMenuSearchViewModelDelegate {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  using Item = LVMSecondaryMenuItemViewModel;
  using Section = LVMSecondaryMenuSectionViewModel;
  using Sections = std::vector<std::shared_ptr<Section>>;

  enum class SecondaryMenuType { popover, navigablePopover, fullScreen };
  enum class Style { plain, insetGrouped };

  // The popover's extent in points, its content's size, or the platform's
  // standard popover size.
  struct FixedPopoverSize {
    double extent = 0;
    bool operator==(const FixedPopoverSize&) const = default;
  };
  struct AutoPopoverSize {
    bool operator==(const AutoPopoverSize&) const = default;
  };
  struct StandardPopoverSize {
    bool operator==(const StandardPopoverSize&) const = default;
  };
  using PopoverSizeMode = std::variant<FixedPopoverSize, AutoPopoverSize, StandardPopoverSize>;

  // Anchored at a row of that other menu (found by its popoverSourceViewId),
  // or at a detail row of the owning screen.
  struct SecondaryMenuLocation {
    std::shared_ptr<LVMSecondaryMenuViewModel> menu;
  };
  struct DetailLocation {};
  using PopoverSourceViewLocation = std::variant<SecondaryMenuLocation, DetailLocation>;

  class SupplementaryHeaderViewModel {
   public:
    SupplementaryHeaderViewModel(double firstSectionHeight, double otherSectionHeights)
        : firstSectionHeight_(firstSectionHeight), otherSectionHeights_(otherSectionHeights) {}
    double firstSectionHeight() const { return firstSectionHeight_; }
    double otherSectionHeights() const { return otherSectionHeights_; }

   private:
    double firstSectionHeight_;
    double otherSectionHeights_;
  };
  // Section headers are separate views of these heights; the header is each
  // section's first row; no headers.
  struct SupplementaryHeaders {
    std::shared_ptr<SupplementaryHeaderViewModel> viewModel;
  };
  struct FirstItemInSection {};
  struct NoHeaders {};
  using HeaderMode = std::variant<SupplementaryHeaders, FirstItemInSection, NoHeaders>;

  // What the view shows in place of rows: a centred text, or a busy indicator.
  struct PlaceholderText {
    std::string text;
    bool operator==(const PlaceholderText&) const = default;
  };
  struct PlaceholderSpinner {
    bool operator==(const PlaceholderSpinner&) const = default;
  };
  using Placeholder = std::variant<PlaceholderText, PlaceholderSpinner>;

  // Both carry the menu's sections at the time they are sent: replaced, or
  // refreshed (filtering changed the rows they show).
  struct SectionsLoaded {
    Sections sections;
  };
  struct SectionsReloaded {
    Sections sections;
  };
  using CollectionReloadEvent = std::variant<SectionsLoaded, SectionsReloaded>;

  // What changed behind a menu, for dataChanged().
  struct AgendaItemData {
    std::shared_ptr<MXKAgendaItem> item;
  };
  struct AgendaActionsData {
    std::vector<std::shared_ptr<const MXKAgendaAction>> actions;
  };
  using MenuDataType = std::variant<AgendaItemData, AgendaActionsData>;

  struct AgendaEditorDelegateRefreshContext {
    std::map<std::string, std::shared_ptr<LVMAgendaActionViewModel>> actionViewModelsByActionID;
  };
  using DelegateRefreshContext = std::variant<AgendaEditorDelegateRefreshContext>;

  // One entry of a stack of menus (a popover with drill-down): entries are
  // equal when they hold the same menu.
  struct SecondaryMenuItemKind {
    std::shared_ptr<LVMSecondaryMenuViewModel> viewModel;
    bool operator==(const SecondaryMenuItemKind& other) const { return viewModel == other.viewModel; }
  };

  struct Options {
    std::optional<std::string> title;
    std::optional<Placeholder> placeholder;
    Sections sections;
    SecondaryMenuType type = SecondaryMenuType::popover;
    // None: auto for a popover, standard otherwise.
    std::optional<PopoverSizeMode> popoverSizeMode;
    Style style = Style::plain;
    // Copied into the rows, not kept.
    bool isCheckable = false;
    bool isSearchable = false;
    bool disableScrollIfContentFitsPopover = false;
    std::optional<std::vector<std::string>> segments;
    // Must lie inside `segments` when they are given.
    int defaultSegmentIndex = 0;
    std::shared_ptr<Item> bottomToolbar;
  };

  static std::shared_ptr<LVMSecondaryMenuViewModel> make(Options options) {
    return make<LVMSecondaryMenuViewModel>(std::move(options));
  }
  // A screen's own menu, made with its constructor's arguments.
  template <class Menu, class... Args>
  static std::shared_ptr<Menu> make(Args&&... args) {
    auto menu = std::make_shared<Menu>(std::forward<Args>(args)...);
    menu->didMake();
    return menu;
  }

  // Use make(): the rows get their delegate once the menu is held.
  explicit LVMSecondaryMenuViewModel(Options options);
  ~LVMSecondaryMenuViewModel() override;

  // "No Results", the text a search that leaves no row shows.
  static const std::string& emptySearchText();

  virtual std::shared_ptr<LVMSecondaryMenuDelegate> delegate() const { return delegate_.lock(); }
  virtual void setDelegate(std::weak_ptr<LVMSecondaryMenuDelegate> delegate) { delegate_ = std::move(delegate); }
  virtual const std::string& popoverSourceViewId() const { return popoverSourceViewId_; }
  virtual void setPopoverSourceViewId(std::string id) { popoverSourceViewId_ = std::move(id); }
  // Never fails or finishes.
  const pub::PassthroughSubject<CollectionReloadEvent, PFErrorRef>& subject() const { return subject_; }
  const PopoverSizeMode& popoverSizeMode() const { return popoverSizeMode_; }
  SecondaryMenuType type() const { return type_; }
  virtual const PopoverSourceViewLocation& popoverSourceViewLocation() const { return popoverSourceViewLocation_; }
  virtual void setPopoverSourceViewLocation(PopoverSourceViewLocation location) {
    popoverSourceViewLocation_ = std::move(location);
  }
  Style style() const { return style_; }
  const std::shared_ptr<LVMSecondaryMenuSearchViewModel>& searchViewModel() const { return searchViewModel_; }
  virtual const Sections& sectionViewModels() const { return sectionViewModels_; }
  // Makes the menu the delegate of every row each section shows.
  virtual void setSectionViewModels(Sections sections);
  // Owners send on it to ask the view to deselect every row.
  const pub::PassthroughSubject<PFVoid>& wantsDeselectAllSubject() const { return wantsDeselectAllSubject_; }
  virtual pub::AnyPublisher<PFVoid> wantsDeselectAll() const { return wantsDeselectAllSubject_; }
  virtual const std::optional<std::string>& title() const { return title_; }
  virtual void setTitle(std::optional<std::string> title) { title_ = std::move(title); }
  virtual const std::optional<Placeholder>& placeholder() const { return placeholder_; }
  virtual void setPlaceholder(std::optional<Placeholder> placeholder) { placeholder_ = std::move(placeholder); }
  // What the view shows instead of rows (none: the rows). Every assignment
  // is published, also of an equal value.
  virtual const std::optional<Placeholder>& emptyView() const { return emptyView_.value(); }
  virtual void setEmptyView(std::optional<Placeholder> emptyView) { emptyView_.set(std::move(emptyView)); }
  virtual pub::AnyPublisher<std::optional<Placeholder>> emptyViewPublisher() const { return emptyView_.publisher(); }
  bool disableScrollIfContentFitsPopover() const { return disableScrollIfContentFitsPopover_; }
  const std::shared_ptr<Item>& bottomToolbar() const { return bottomToolbar_; }

  virtual bool isPopover() const { return type_ != SecondaryMenuType::fullScreen; }
  // Worked out on each read.
  virtual HeaderMode headerMode() const;

  // Sends sectionsLoaded with the current sections.
  virtual void reload();
  // Sends sectionsLoaded, then shows the placeholder when no row is left.
  virtual void refreshCollection();
  // Replaces the sections, sends sectionsLoaded, applies the placeholder
  // rule and re-applies the last search to the new rows.
  virtual void updateSections(Sections sections);
  // The view calls it when the menu goes away.
  virtual void menuWillDisappear();
  // Hooks for screens' menus: the data behind the menu changed; re-attach
  // delegates from a context. They do nothing here.
  virtual void dataChangedForDataType(const MenuDataType& dataType);
  virtual void refreshDelegatesWithContext(const DelegateRefreshContext& context);

  // LVMSecondaryMenuItemDelegate.
  void secondaryMenuItemSelected(const std::shared_ptr<Item>& item) override;
  void secondaryMenuItemReloaded(const std::shared_ptr<Item>& item) override;
  void secondaryMenuItemSelectedContextMenuItem(const std::shared_ptr<Item>& item,
                                                const std::shared_ptr<Item::ContextMenuItem>& menuItem) override;
  void secondaryMenuItemSelectedMenuButton(const std::shared_ptr<Item>& item,
                                           const std::shared_ptr<Item::MenuButton>& button) override;

  // LVMSecondaryMenuSearchViewModelDelegate.
  void searchBarSearchedFor(LVMSecondaryMenuSearchViewModel& searchBar, const std::string& text,
                            const std::optional<std::string>& segment) override;
  void searchBarDidBeginEditing(LVMSecondaryMenuSearchViewModel& searchBar) override;
  void searchBarCancelButtonClicked(LVMSecondaryMenuSearchViewModel& searchBar) override;

 private:
  // What construction does once the menu is held: the rows it was given get
  // the menu as delegate and its check, icon and image-side settings; the
  // menu becomes its search's delegate; rows are filtered by the first
  // segment.
  void didMake();
  void adoptShownRows();
  std::size_t shownRowCount() const;
  void applyEmptyViewRule();
  void filterSections(const std::optional<std::string>& text, const std::optional<std::string>& segment);
  void refreshSearchEmptyView(const std::string& text);

  std::weak_ptr<LVMSecondaryMenuDelegate> delegate_;
  std::string popoverSourceViewId_;
  pub::PassthroughSubject<CollectionReloadEvent, PFErrorRef> subject_;
  PopoverSizeMode popoverSizeMode_;
  SecondaryMenuType type_;
  PopoverSourceViewLocation popoverSourceViewLocation_ = DetailLocation{};
  Style style_;
  std::shared_ptr<LVMSecondaryMenuSearchViewModel> searchViewModel_;
  Sections sectionViewModels_;
  pub::PassthroughSubject<PFVoid> wantsDeselectAllSubject_;
  std::optional<std::string> title_;
  std::optional<Placeholder> placeholder_;
  pub::Published<std::optional<Placeholder>> emptyView_{std::nullopt};
  bool disableScrollIfContentFitsPopover_;
  std::shared_ptr<Item> bottomToolbar_;
  // Kept from construction for didMake().
  bool isCheckable_;
  std::optional<std::vector<std::string>> segments_;
  int defaultSegmentIndex_;
};

template <>
struct std::hash<LVMSecondaryMenuViewModel::SecondaryMenuItemKind> {
  std::size_t operator()(const LVMSecondaryMenuViewModel::SecondaryMenuItemKind& kind) const {
    // The case's index (0) combined with the menu's identity.
    return std::hash<const void*>()(kind.viewModel.get()) * 31u;
  }
};
