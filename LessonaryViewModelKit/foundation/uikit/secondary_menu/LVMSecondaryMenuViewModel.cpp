/*
 * Runs a secondary menu: it owns the sections, listens to their rows and to the search bar, and
 * publishes the sections whenever they should be drawn again. Searches narrow each section in
 * place, after which the menu chooses what to show when no rows are left. Taps on rows are passed
 * up to the menu's own delegate together with the menu itself. didMake must run after
 * construction, since it connects the rows, toolbar and search to the menu and applies the first
 * segment filter.
 */
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuViewModel.h"

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/support/LVMOncePerProcess.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFUUID.h"

LVM_LOCALIZED_TABLE("Localizable", {{"No Results", "No Results"}});

namespace {
using Menu = LVMSecondaryMenuViewModel;

// Used only when the options name no size mode: popovers then size themselves, other menu types
// take the standard size.
Menu::PopoverSizeMode defaultSizeMode(Menu::SecondaryMenuType type) {
  if (type == Menu::SecondaryMenuType::popover) return Menu::AutoPopoverSize{};
  return Menu::StandardPopoverSize{};
}
}  // namespace

LVMSecondaryMenuViewModel::LVMSecondaryMenuViewModel(Options options)
    : popoverSourceViewId_(PFUUID::UUID().UUIDString()),
      popoverSizeMode_(options.popoverSizeMode ? *options.popoverSizeMode : defaultSizeMode(options.type)),
      type_(options.type),
      style_(options.style),
      sectionViewModels_(std::move(options.sections)),
      title_(std::move(options.title)),
      placeholder_(std::move(options.placeholder)),
      disableScrollIfContentFitsPopover_(options.disableScrollIfContentFitsPopover),
      bottomToolbar_(std::move(options.bottomToolbar)),
      isCheckable_(options.isCheckable),
      segments_(std::move(options.segments)),
      defaultSegmentIndex_(options.defaultSegmentIndex) {
  // Reads the members because options.segments has already been moved from. A menu that is not
  // searchable has no search model, which the other methods test for.
  if (options.isSearchable)
    searchViewModel_ = std::make_shared<LVMSecondaryMenuSearchViewModel>(segments_, defaultSegmentIndex_);
}

LVMSecondaryMenuViewModel::~LVMSecondaryMenuViewModel() = default;

void LVMSecondaryMenuViewModel::didMake() {
  // The weak links below are made from a shared pointer to this menu, and none owns the object yet
  // while its constructor runs.
  auto self = sharedAs<LVMSecondaryMenuViewModel>();
  if (searchViewModel_) searchViewModel_->setDelegate(std::shared_ptr<LVMSecondaryMenuSearchViewModelDelegate>(self));

  // Large icons when the first row shown has a second line.
  bool largeIcons = false;
  // In a titled section the first row is the header, which is made without a second line, so a
  // title on the first section gives small icons whatever the rows below it hold.
  if (!sectionViewModels_.empty() && !sectionViewModels_.front()->itemViewModels().empty())
    largeIcons = sectionViewModels_.front()->itemViewModels().front()->secondaryDescription().has_value();
  // Desktop popovers put row images on the trailing side.
  const auto imageSide = type_ == SecondaryMenuType::popover && lvm_isDeskonKestrix() ? Item::Position::trailing
                                                                                      : Item::Position::leading;
  // Weak, because the menu owns the sections and they own the rows: a strong pointer back would
  // keep them all alive in a cycle.
  std::weak_ptr<LVMSecondaryMenuItemDelegate> delegate = std::shared_ptr<LVMSecondaryMenuItemDelegate>(self);
  // Must come before the segment filter at the end. Once a section is filtered, itemViewModels()
  // returns only the rows kept, so rows hidden by the first segment would miss their delegate and
  // flags and then appear without them after a later search.
  for (const auto& section : sectionViewModels_)
    for (const auto& item : section->itemViewModels()) {
      item->setDelegate(delegate);
      item->setCheckable(isCheckable_);
      item->setUseLargeIconsInVarnix(largeIcons);
      if (const auto& image = item->menuImage()) image->setPosition(imageSide);
    }
  if (bottomToolbar_) {
    bottomToolbar_->setDelegate(delegate);
    bottomToolbar_->setUseLargeIconsInVarnix(largeIcons);
  }

  // Without a search model the first segment is used. With segments A and B and index 1, only rows
  // whose segment is B remain, and rows without a segment, headers included, drop out.
  if (segments_ && !segments_->empty()) {
    const int index = searchViewModel_ ? searchViewModel_->defaultSegmentIndex() : 0;
    PF_ASSERT(index >= 0 && static_cast<std::size_t>(index) < segments_->size(),
              "Default segment index %d outside the %zu search segments", index, segments_->size());
    filterSections(std::nullopt, (*segments_)[static_cast<std::size_t>(index)]);
  }
}

const std::string& LVMSecondaryMenuViewModel::emptySearchText() {
  static LVMOncePerProcess<std::string> text(
      [] { return LVMLocalizedString("No Results", "Placeholder text that appears if no search results were found."); });
  return text.value();
}

void LVMSecondaryMenuViewModel::setSectionViewModels(Sections sections) {
  sectionViewModels_ = std::move(sections);
  adoptShownRows();
}

// Sets the delegate and nothing else: rows handed in later keep the checkable flag, icon size and
// image side they came with.
void LVMSecondaryMenuViewModel::adoptShownRows() {
  std::weak_ptr<LVMSecondaryMenuItemDelegate> delegate =
      std::shared_ptr<LVMSecondaryMenuItemDelegate>(sharedAs<LVMSecondaryMenuViewModel>());
  for (const auto& section : sectionViewModels())
    for (const auto& item : section->itemViewModels()) item->setDelegate(delegate);
}

// The first match wins: a title on the first section, then a search bar, then the inset grouped
// style. A searchable menu with an untitled first section therefore gets 1 and 1 on the desktop
// build and 10 and 10 elsewhere, even when it is inset grouped.
Menu::HeaderMode LVMSecondaryMenuViewModel::headerMode() const {
  const auto& sections = sectionViewModels();
  if (!sections.empty() && sections.front()->title()) return FirstItemInSection{};
  if (searchViewModel_) {
    const double padding = LVMSecondaryMenuSearchViewModel::bottomPadding();
    return SupplementaryHeaders{std::make_shared<SupplementaryHeaderViewModel>(padding, padding)};
  }
  if (style_ == Style::insetGrouped) return SupplementaryHeaders{std::make_shared<SupplementaryHeaderViewModel>(16.0, 4.0)};
  return NoHeaders{};
}

// Header rows count too, so a titled section without other rows counts as one and keeps the
// placeholder away until a filter drops the header.
std::size_t LVMSecondaryMenuViewModel::shownRowCount() const {
  std::size_t count = 0;
  for (const auto& section : sectionViewModels()) count += section->itemViewModels().size();
  return count;
}

void LVMSecondaryMenuViewModel::applyEmptyViewRule() {
  if (shownRowCount() > 0) setEmptyView(std::nullopt);
  else setEmptyView(placeholder());
}

// Publishes only; unlike refreshCollection it leaves the empty view as it is.
void LVMSecondaryMenuViewModel::reload() { subject_.send(SectionsLoaded{sectionViewModels()}); }

void LVMSecondaryMenuViewModel::refreshCollection() {
  subject_.send(SectionsLoaded{sectionViewModels()});
  applyEmptyViewRule();
}

// The filter lives in the section objects, so new sections arrive without the current search and
// it has to be applied again. A searchable menu thus publishes twice: the sections as given, then
// the filtered ones.
void LVMSecondaryMenuViewModel::updateSections(Sections sections) {
  setSectionViewModels(std::move(sections));
  subject_.send(SectionsLoaded{sectionViewModels()});
  applyEmptyViewRule();
  if (searchViewModel_)
    filterSections(searchViewModel_->mostRecentSearchText(), searchViewModel_->mostRecentSearchSegment());
}

void LVMSecondaryMenuViewModel::menuWillDisappear() {
  if (auto delegate = this->delegate()) delegate->secondaryMenuDismissed(sharedAs<LVMSecondaryMenuViewModel>());
}

void LVMSecondaryMenuViewModel::dataChangedForDataType(const MenuDataType&) {}
void LVMSecondaryMenuViewModel::refreshDelegatesWithContext(const DelegateRefreshContext&) {}

void LVMSecondaryMenuViewModel::filterSections(const std::optional<std::string>& text,
                                               const std::optional<std::string>& segment) {
  // Each section filters from its full list, so searches do not add up: after "anna", searching
  // "an" brings rows back. A section left with no rows stays in the published list.
  for (const auto& section : sectionViewModels()) section->filterItems(text, segment);
  subject_.send(SectionsReloaded{sectionViewModels()});
}

// Expects the filter to have run already. An empty list shows the menu's own placeholder when
// nothing was typed, and the "No Results" text when something was.
void LVMSecondaryMenuViewModel::refreshSearchEmptyView(const std::string& text) {
  const bool isEmpty = shownRowCount() == 0;
  if (text.empty()) setEmptyView(isEmpty ? placeholder() : std::nullopt);
  else setEmptyView(isEmpty ? std::optional<Placeholder>(PlaceholderText{emptySearchText()}) : std::nullopt);
}

void LVMSecondaryMenuViewModel::secondaryMenuItemSelected(const std::shared_ptr<Item>& item) {
  if (auto delegate = this->delegate()) delegate->secondaryMenuSelectedItem(sharedAs<LVMSecondaryMenuViewModel>(), item);
}

// The last filter is not run again, so a row whose text changed stays shown or hidden as before
// until the next search.
void LVMSecondaryMenuViewModel::secondaryMenuItemReloaded(const std::shared_ptr<Item>&) { refreshCollection(); }

void LVMSecondaryMenuViewModel::secondaryMenuItemSelectedContextMenuItem(
    const std::shared_ptr<Item>& item, const std::shared_ptr<Item::ContextMenuItem>& menuItem) {
  // The menu's delegate takes the entry before the row, the reverse of the order in which the row
  // reports them.
  if (auto delegate = this->delegate())
    delegate->secondaryMenuSelectedContextMenuItem(sharedAs<LVMSecondaryMenuViewModel>(), menuItem, item);
}

void LVMSecondaryMenuViewModel::secondaryMenuItemSelectedMenuButton(const std::shared_ptr<Item>& item,
                                                                    const std::shared_ptr<Item::MenuButton>& button) {
  if (auto delegate = this->delegate())
    delegate->secondaryMenuSelectedMenuButton(sharedAs<LVMSecondaryMenuViewModel>(), button, item);
}

void LVMSecondaryMenuViewModel::searchBarSearchedFor(LVMSecondaryMenuSearchViewModel&, const std::string& text,
                                                     const std::optional<std::string>& segment) {
  // Filtering comes first because the empty view depends on the count of rows left.
  filterSections(text, segment);
  refreshSearchEmptyView(text);
}

void LVMSecondaryMenuViewModel::searchBarDidBeginEditing(LVMSecondaryMenuSearchViewModel&) { setEmptyView(std::nullopt); }

// The search model has already sent a search with empty text, so the rows counted here are limited
// by the segment alone.
void LVMSecondaryMenuViewModel::searchBarCancelButtonClicked(LVMSecondaryMenuSearchViewModel&) { applyEmptyViewRule(); }
