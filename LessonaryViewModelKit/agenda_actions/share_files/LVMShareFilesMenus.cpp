/*
 * Turns the file records of a share action into inspector text, menu rows and option lists. The
 * files menu builds its sections from pairs of an asset and its live asset. A row is created first
 * and bound afterwards; from then on the live asset's publishers drive updateState, which picks
 * the state variant, and reloadState, which writes that state into the row. When the agenda item
 * changes, the menu finds its action again by identifier and rebuilds metadata and rows together.
 * The popover and the context menu take their choices from one list, and their rows carry the
 * chosen option without acting on it.
 */
#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesMenus.h"

#include "LessonaryViewModelKit/agenda_actions/actions/LVMAgendaActionViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"

namespace {

using Row = LVMSecondaryMenuItemViewModel;
using Color = Row::Color;

// Takes the place of the count in the inspector row. With three files and an errorCount() of 0 the
// row reads "3" and has no mark; with an errorCount() of 1 or more the count is dropped and this
// mark is shown instead.
LVMNavigableDetailViewModel::AccessoryImage missingMark() {
  return {"exclamationmark.circle", LVMNavigableDetailViewModel::AccessoryImage::Color::red,
          LVMNavigableDetailViewModel::AccessoryImage::Placement::trailing};
}

std::shared_ptr<Row::MenuImage> iconImage(const std::string& name, Color tint = Color::defaultColor) {
  return std::make_shared<Row::MenuImage>(Row::IconSource{std::make_shared<Row::SystemIcon>(name)},
                                          Row::Position::leading, tint);
}

std::string filesText() { return LVMLocalizedString("Files", "Title of the files of a share action."); }

// Shared by the two places the add row can appear: the last section of the tablet's files menu and
// the bottom toolbar of the desktop's.
Row::Options addFileRowOptions() {
  Row::Options options;
  options.image = iconImage("plus.circle");
  options.description = LVMLocalizedString("Add File", "Adds a file to a share action.");
  options.textColor = Color::blue;
  options.useLargeIconsInVarnix = true;
  return options;
}

Row::Options fileRowOptions() {
  Row::Options options;
  options.style = Row::Style::ellipsis;
  options.useLargeIconsInVarnix = true;
  return options;
}

// Declared ahead because the constructors below pass these results to their base class, while the
// definitions come at the end. Both unnamed namespaces are the same one within a translation unit,
// so the signatures must stay identical or the calls find no definition.
Row::Options optionRowOptions(LVMShareFileOption option);
LVMSecondaryMenuViewModel::Options filesMenuOptions(const std::optional<LVMShareActionAssetMetadata>& metadata,
                                                    bool onlyAllowEditsForErrors, bool shouldAutoSize);
LVMSecondaryMenuViewModel::Options optionsMenuOptions(const std::shared_ptr<LVMLiveAgendaAsset>& liveAsset);

// The switch has a return for each enumerator, so the line after it is reached just for a value
// outside the enum. A new option needs its case here as well as in the two text functions.
const char* optionSymbol(LVMShareFileOption option) {
  switch (option) {
    case LVMShareFileOption::edit: return "pencil";
    case LVMShareFileOption::showInFilescope: return "arrow.up.doc";
    case LVMShareFileOption::delete_: return "trash";
  }
  return "";
}

// The order of the list is the order of the rows. A missing file has no location to reveal, so
// true gives edit and delete_, and false gives edit, showInFilescope and delete_.
std::vector<LVMShareFileOption> optionsFor(bool missing) {
  if (missing) return {LVMShareFileOption::edit, LVMShareFileOption::delete_};
  return {LVMShareFileOption::edit, LVMShareFileOption::showInFilescope, LVMShareFileOption::delete_};
}

}  // namespace

// MARK: - Inspector row

LVMActionShareViewModel::LVMActionShareViewModel(LVMShareActionAssetMetadata metadata)
    : LVMNavigableDetailViewModel(
          filesText(),
          metadata.errorCount() < 1 ? std::optional<std::string>(std::to_string(metadata.assetTuples().size()))
                                  : std::nullopt,
          std::nullopt, metadata.errorCount() < 1 ? std::nullopt : std::optional<AccessoryImage>(missingMark()), nullptr),
      metadata_(std::move(metadata)) {}

// MARK: - Options

std::string lvm_shareFileOptionMenuText(LVMShareFileOption option) {
  // This function and lvm_shareFileOptionContextMenuText borrow from each other: the show text
  // comes from there, the remove text is defined here. No option may be forwarded in both
  // directions, or the two would call each other without end.
  switch (option) {
    case LVMShareFileOption::edit: return LVMLocalizedString("Replace…", "Replaces a file of a share action.");
    case LVMShareFileOption::showInFilescope: return lvm_shareFileOptionContextMenuText(option);
    case LVMShareFileOption::delete_: return LVMLocalizedString("Remove", "Removes a file from a share action.");
  }
  return {};
}

std::string lvm_shareFileOptionContextMenuText(LVMShareFileOption option) {
  switch (option) {
    case LVMShareFileOption::edit: return LVMLocalizedString("Replace", "Replaces a file of a share action.");
    // The desktop flag is read when the text is asked for, so a row that already holds its text
    // keeps the wording of the platform at that moment.
    case LVMShareFileOption::showInFilescope:
      return lvm_isDeskonKestrix() ? LVMLocalizedString("Show in Filescope", "Reveals a file in the file browser.")
                                   : LVMLocalizedString("Show in Stowly", "Reveals a file in the file browser.");
    case LVMShareFileOption::delete_: return lvm_shareFileOptionMenuText(option);
  }
  return {};
}

// MARK: - File row

LVMActionShareSecondaryMenuItemViewModel::LVMActionShareSecondaryMenuItemViewModel(
    MXKAgendaAssetRef asset, std::shared_ptr<LVMLiveAgendaAsset> liveAsset, bool onlyAllowEditsForErrors)
    : LVMSecondaryMenuItemViewModel(fileRowOptions()),
      asset_(std::move(asset)),
      liveAsset_(std::move(liveAsset)),
      onlyAllowEditsForErrors_(onlyAllowEditsForErrors) {}

// Needs the row to be owned by a shared_ptr already, because shared_from_this() throws
// std::bad_weak_ptr otherwise; that is why the constructor does not bind. A null asset drops the
// old binding and returns with the last state still shown.
void LVMActionShareSecondaryMenuItemViewModel::updateWith(std::shared_ptr<LVMLiveAgendaAsset> liveAsset) {
  subscriptions_.clear();
  liveAsset_ = std::move(liveAsset);
  if (!liveAsset_) return;
  const auto& live = *liveAsset_;
  // Renders once from the current values before subscribing. The title, date and icon
  // subscriptions can therefore skip their first delivery, while the state subscription takes it
  // and renders again.
  updateState(live.title(), live.dateModified(), live.state(), live.icon());
  // A published value arrives before the live asset holds it, so each
  // subscription renders with the value it received and the others' current
  // ones; the state is stored before it is announced. Every change, a
  // rename before any change of state included, re-renders the row.
  std::weak_ptr<LVMActionShareSecondaryMenuItemViewModel> weak =
      std::static_pointer_cast<LVMActionShareSecondaryMenuItemViewModel>(shared_from_this());
  // The row stores the subscriptions, so a closure that held the row strongly would keep it alive
  // through its own member. The live asset is held weakly for the same reason: the closures must
  // not prolong its life.
  std::weak_ptr<LVMLiveAgendaAsset> weakLive = liveAsset_;
  // Copies the current title, date and icon, lets the caller overwrite the one that was just
  // published, then renders. On a rename from "a.pdf" to "b.pdf", title() still gives "a.pdf"
  // here, apply replaces it with "b.pdf", and the date, icon and state are the present ones.
  auto render = [weak, weakLive](auto&& apply) {
    auto self = weak.lock();
    auto live = weakLive.lock();
    if (!self || !live) return;
    std::string title = live->title();
    PFDate date = live->dateModified();
    auto icon = live->icon();
    apply(title, date, icon);
    self->updateState(title, date, live->state(), icon);
  };
  subscriptions_.push_back(liveAsset_->titlePublisher().dropFirst().sink([render](const std::string& value) {
    render([&](std::string& title, PFDate&, std::shared_ptr<MXKImage>&) { title = value; });
  }));
  subscriptions_.push_back(liveAsset_->dateModifiedPublisher().dropFirst().sink([render](const PFDate& value) {
    render([&](std::string&, PFDate& date, std::shared_ptr<MXKImage>&) { date = value; });
  }));
  subscriptions_.push_back(liveAsset_->iconPublisher().dropFirst().sink([render](const std::shared_ptr<MXKImage>& value) {
    render([&](std::string&, PFDate&, std::shared_ptr<MXKImage>& icon) { icon = value; });
  }));
  subscriptions_.push_back(liveAsset_->statePublisher().sink([render](LVMLiveAgendaAsset::State) {
    render([](std::string&, PFDate&, std::shared_ptr<MXKImage>&) {});
  }));
}

// Maps the live state to the row's variant and redraws. File carries the date and icon; the
// missing and resolving states keep the title alone, so a date or icon passed with them is
// dropped. A state other than those two is shown as a file.
void LVMActionShareSecondaryMenuItemViewModel::updateState(const std::string& title, const PFDate& dateModified,
                                                           LVMLiveAgendaAsset::State state,
                                                           const std::shared_ptr<MXKImage>& icon) {
  if (state == LVMLiveAgendaAsset::State::missing)
    state_ = Error{title};
  else if (state == LVMLiveAgendaAsset::State::resolving)
    state_ = Resolving{title};
  else
    state_ = File{FileMetadata{title, dateModified, icon}};
  reloadState();
}

// Writes state_ into the inherited row properties. Each branch sets the description, the secondary
// description and the image, so nothing of the previous state lingers: when a missing file is
// found again, the red mark gives way to the file's icon. A new variant alternative must set the
// same three.
void LVMActionShareSecondaryMenuItemViewModel::reloadState() {
  const bool desktop = lvm_isDeskonKestrix();
  // Stays without a value when the row is to have no context menu at all, which is the outcome on
  // the tablet whatever the state.
  std::optional<std::vector<LVMShareFileOption>> entries;
  if (const auto* file = std::get_if<File>(&state_)) {
    setDescription(file->metadata.title);
    setSecondaryDescription(LVMLiveAgendaAsset::statusText(LVMLiveAgendaAsset::State::default_, file->metadata.dateModified));
    setMenuImage(std::make_shared<MenuImage>(ImageSource{file->metadata.icon}, Position::leading, Color::defaultColor));
  } else if (const auto* error = std::get_if<Error>(&state_)) {
    setDescription(error->title);
    // Error holds no date, so a default one is passed to satisfy the signature.
    setSecondaryDescription(LVMLiveAgendaAsset::statusText(LVMLiveAgendaAsset::State::missing, PFDate()));
    setMenuImage(iconImage("exclamationmark.circle", Color::red));
  } else if (const auto* resolving = std::get_if<Resolving>(&state_)) {
    setDescription(resolving->title);
    setSecondaryDescription(std::string());
    setMenuImage(std::make_shared<MenuImage>(PaddingSource{}, Position::leading, Color::defaultColor));
  } else {
    setDescription(std::string());
    setSecondaryDescription(std::string());
    setMenuImage(std::make_shared<MenuImage>(PaddingSource{}, Position::leading, Color::defaultColor));
  }
  // On the desktop a missing file gets Replace and Remove even in a repair-only menu, since
  // repairing is what that menu is for. A present file gets the full three, or none when the menu
  // is repair-only.
  if (desktop) {
    // A file still being looked for offers nothing yet.
    if (std::holds_alternative<Error>(state_))
      entries = optionsFor(true);
    else if (std::holds_alternative<File>(state_) && !onlyAllowEditsForErrors_)
      entries = optionsFor(false);
  }
  if (!entries) {
    // Clears a menu set by an earlier state, for example when a repair-only row goes from missing
    // back to present.
    setContextMenu(nullptr);
  } else {
    std::vector<std::shared_ptr<ContextMenuItem>> items;
    for (auto option : *entries) items.push_back(std::make_shared<LVMActionShareFileOptionsContextMenuItemViewModel>(option));
    setContextMenu(std::make_shared<ContextMenu>(std::move(items)));
  }
  // Comes after the setters so that the row is redrawn with text, image and context menu of the
  // same state.
  reload();
}

// MARK: - Add row

LVMActionShareAddFileSecondaryMenuItemViewModel::LVMActionShareAddFileSecondaryMenuItemViewModel()
    : LVMSecondaryMenuItemViewModel(addFileRowOptions()) {}

// MARK: - Files menu

LVMActionShareSecondaryMenuViewModel::LVMActionShareSecondaryMenuViewModel(
    std::optional<Metadata> metadata, std::shared_ptr<LVMLiveAgendaDocument> agendaDocument,
    bool onlyAllowEditsForErrors, bool shouldAutoSize)
    : LVMSecondaryMenuViewModel(filesMenuOptions(metadata, onlyAllowEditsForErrors, shouldAutoSize)),
      metadata_(std::move(metadata)),
      agendaDocument_(std::move(agendaDocument)),
      onlyAllowEditsForErrors_(onlyAllowEditsForErrors) {}

// Static because filesMenuOptions calls it while the base class is being constructed, before the
// menu's own members exist. With two files on the tablet it gives a section of two rows and one
// holding the add row; on the desktop just the first; with no files there, an empty list.
LVMSecondaryMenuViewModel::Sections LVMActionShareSecondaryMenuViewModel::sections(const std::optional<Metadata>& metadata,
                                                                                   bool onlyAllowEditsForErrors) {
  Sections sections;
  if (metadata && !metadata->assetTuples().empty()) {
    LVMSecondaryMenuSectionViewModel::Items rows;
    for (const auto& [asset, liveAsset] : metadata->assetTuples()) {
      auto row = std::make_shared<LVMActionShareSecondaryMenuItemViewModel>(asset, liveAsset, onlyAllowEditsForErrors);
      // Binding is a second step, after make_shared has given the row its owner.
      row->updateWith(liveAsset);
      rows.push_back(std::move(row));
    }
    sections.push_back(std::make_shared<LVMSecondaryMenuSectionViewModel>(std::nullopt, std::move(rows)));
  }
  // On the desktop filesMenuOptions puts the add row in the bottom toolbar, so adding it here too
  // would show it twice.
  if (onlyAllowEditsForErrors || lvm_isDeskonKestrix()) return sections;
  sections.push_back(std::make_shared<LVMSecondaryMenuSectionViewModel>(
      std::nullopt, LVMSecondaryMenuSectionViewModel::Items{std::make_shared<LVMActionShareAddFileSecondaryMenuItemViewModel>()}));
  return sections;
}

// Without metadata there is no identifier to look for, so the change is ignored. Otherwise the
// action comes from the item or from the list of actions, whichever the variant holds.
void LVMActionShareSecondaryMenuViewModel::dataChangedForDataType(const MenuDataType& dataType) {
  if (!metadata_) return;
  const std::string& identifier = metadata_->actionIdentifier();
  MXKAgendaActionRef action;
  if (const auto* item = std::get_if<AgendaItemData>(&dataType)) {
    if (item->item) action = item->item->actionWithIdentifier(identifier);
  } else {
    for (const auto& candidate : std::get<AgendaActionsData>(dataType).actions)
      if (candidate && candidate->identifier() == identifier) {
        action = candidate;
        break;
      }
  }
  // The cast gives null both for an action that was not found and for one of another kind, so a
  // single test covers the two.
  auto share = std::dynamic_pointer_cast<const MXKShareAgendaAction>(action);
  if (!share) return;
  // `identifier` refers into the old metadata, which emplace destroys, so the new value takes its
  // arguments from `share` and `identifier` must not be used after this point. The document is
  // dereferenced, hence a menu with metadata must also have a document.
  metadata_.emplace(share->identifier(), share->assets(), *agendaDocument_);
  // The rows are made anew and bound to the live assets of the new metadata; a row pointer kept
  // from before no longer belongs to the menu.
  updateSections(sections(metadata_, onlyAllowEditsForErrors_));
}

// Expects the agenda editor's kind of context; std::get throws for another one. The delegate is
// handed over as a weak pointer, so the menu does not keep its slot alive.
void LVMActionShareSecondaryMenuViewModel::refreshDelegatesWithContext(const DelegateRefreshContext& context) {
  if (!metadata_) return;
  const auto& slots = std::get<AgendaEditorDelegateRefreshContext>(context).actionViewModelsByActionID;
  if (auto found = slots.find(metadata_->actionIdentifier()); found != slots.end() && found->second)
    setDelegate(std::weak_ptr<LVMSecondaryMenuDelegate>(found->second));
}

// MARK: - File options popover

LVMActionShareFileOptionsSecondaryMenuItemViewModel::LVMActionShareFileOptionsSecondaryMenuItemViewModel(
    LVMShareFileOption option)
    : LVMSecondaryMenuItemViewModel(optionRowOptions(option)),
      option_(option) {}

// The base class receives its first sections from the asset's current state, and the subscription
// then replaces them as the state changes. With no live asset there is nothing to follow, and the
// initial options stay.
LVMActionShareFileOptionsSecondaryMenuViewModel::LVMActionShareFileOptionsSecondaryMenuViewModel(
    MXKAgendaAssetRef asset, const std::shared_ptr<LVMLiveAgendaAsset>& liveAsset,
    std::shared_ptr<LVMActionShareSecondaryMenuViewModel> parentMenu)
    : LVMSecondaryMenuViewModel(optionsMenuOptions(liveAsset)),
      asset_(std::move(asset)),
      parentMenu_(std::move(parentMenu)) {
  if (!liveAsset) return;
  // The menu owns the subscription, so `this` outlives every delivery.
  std::weak_ptr<LVMLiveAgendaAsset> weakLive = liveAsset;
  // The delivered value is ignored and the state read from the asset, which stores it before
  // announcing it. Capturing the asset weakly keeps the subscription from extending its life.
  stateSubscription_ = liveAsset->statePublisher().sink([this, weakLive](LVMLiveAgendaAsset::State) {
    if (auto live = weakLive.lock()) setSectionViewModels(optionsMenuOptions(live).sections);
  });
}

// MARK: - Settings

namespace {

Row::Options optionRowOptions(LVMShareFileOption option) {
  Row::Options options;
  options.image = iconImage(optionSymbol(option));
  options.description = lvm_shareFileOptionMenuText(option);
  options.textColor = option == LVMShareFileOption::delete_ ? Color::red : Color::defaultColor;
  return options;
}

LVMSecondaryMenuViewModel::Options filesMenuOptions(const std::optional<LVMShareActionAssetMetadata>& metadata,
                                                    bool onlyAllowEditsForErrors, bool shouldAutoSize) {
  using Menu = LVMSecondaryMenuViewModel;
  Menu::Options options;
  options.title = filesText();
  options.placeholder = Menu::PlaceholderText{LVMLocalizedString("No Files", "Placeholder of a share action without files.")};
  options.sections = LVMActionShareSecondaryMenuViewModel::sections(metadata, onlyAllowEditsForErrors);
  options.type = LVMByPlatform(Menu::SecondaryMenuType::fullScreen, Menu::SecondaryMenuType::navigablePopover);
  // Both branches are converted to PopoverSizeMode because the two size types differ and the
  // conditional operator needs a common type.
  options.popoverSizeMode =
      shouldAutoSize ? Menu::PopoverSizeMode(Menu::AutoPopoverSize{}) : Menu::PopoverSizeMode(Menu::FixedPopoverSize{225.0});
  options.style = LVMByPlatform(Menu::Style::insetGrouped, Menu::Style::plain);
  // On the desktop the add row is the menu's bottom toolbar.
  if (!onlyAllowEditsForErrors && lvm_isDeskonKestrix())
    options.bottomToolbar = std::make_shared<LVMActionShareAddFileSecondaryMenuItemViewModel>();
  return options;
}

// Also rebuilt on each state delivery of the popover. A null asset counts as located and offers
// the full three options; a resolving one gets Replace and Remove here, whereas the desktop
// context menu offers nothing until the state is known.
LVMSecondaryMenuViewModel::Options optionsMenuOptions(const std::shared_ptr<LVMLiveAgendaAsset>& liveAsset) {
  using Menu = LVMSecondaryMenuViewModel;
  LVMSecondaryMenuSectionViewModel::Items rows;
  // Showing the file needs its location: not while it is missing or still
  // being looked for.
  const bool located = !liveAsset || liveAsset->state() == LVMLiveAgendaAsset::State::default_;
  for (auto option : optionsFor(!located))
    rows.push_back(std::make_shared<LVMActionShareFileOptionsSecondaryMenuItemViewModel>(option));
  Menu::Options options;
  options.sections = {std::make_shared<LVMSecondaryMenuSectionViewModel>(std::nullopt, std::move(rows))};
  options.type = LVMByPlatform(Menu::SecondaryMenuType::popover, Menu::SecondaryMenuType::navigablePopover);
  options.style = Menu::Style::plain;
  options.disableScrollIfContentFitsPopover = true;
  return options;
}

}  // namespace
