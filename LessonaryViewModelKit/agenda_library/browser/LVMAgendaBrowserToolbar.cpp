// The browser's navigation toolbar, rebuilt from its state on every
// refresh, and the context menus of its library items.
#include "LessonaryViewModelKit/agenda_library/browser/LVMAgendaBrowserViewModel.h"
#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboard.h"
#include "LessonaryViewModelKit/foundation/preferences/LVMPreferences.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMActionableMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"
#include "MentorixKit/core/graphics/MXKImages.h"

namespace {

using Item = LVMNewNavigationToolbarViewModel::Item;
using Interaction = Item::Interaction;
using Element = LVMMenuViewModel::Element;
using Appearance = Element::Appearance;

// Ties a toolbar item identifier to the string the toolbar knows it by. The pointer is never
// freed, so entries must point at storage that lasts for the whole process, as the literals in the
// table do.
struct LVMNavItemName {
  LVMAgendaBrowserViewModel::NavItemIdentifier identifier;
  const char* string;
};

// Read in both directions by the two lookup functions below, so each identifier and each string
// may appear only once. An identifier left out of the table would get an empty string as its item
// id and could not be mapped back.
constexpr LVMNavItemName kLVMNavItemNames[] = {
    {LVMAgendaBrowserViewModel::NavItemIdentifier::deleteItem, "select.mode.delete"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::documentBrowser, "popup.agenda.browser"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::sort, "view.sort"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::create, "create.agenda"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::select, "start.select.mode"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::finishSelection, "finish.select.mode"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::share, "share.agenda"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::editMentorix, "edit.mentorix"},
    {LVMAgendaBrowserViewModel::NavItemIdentifier::search, "search"},
};

std::string lvmID(LVMAgendaBrowserViewModel::NavItemIdentifier identifier) {
  return LVMAgendaBrowserViewModel::stringForNavItemIdentifier(identifier);
}

// The title is looked up on the first call and kept until the process ends, so the returned
// reference stays valid but does not follow a later change of language.
const std::string& lvmMoveToNimbraTitle() {
  static const std::string title =
      LVMLocalizedString("Move to Nimbra", "Context menu action name for moving a local agenda to Nimbra");
  return title;
}

// Meant for the items that are cached across refreshes. Comparing first means a refresh that
// changes nothing does not call setEnabled.
void lvmSetEnabled(const LVMNewNavigationToolbarViewModel::ItemRef& item, bool enabled) {
  if (item->isEnabled() != enabled) item->setEnabled(enabled);
}

}  // namespace

// Scans the table and returns the first match, or an empty string when the identifier has no
// entry.
std::string LVMAgendaBrowserViewModel::stringForNavItemIdentifier(NavItemIdentifier identifier) {
  for (const auto& name : kLVMNavItemNames)
    if (name.identifier == identifier) return name.string;
  return std::string();
}

// The reverse lookup compares string contents, not pointers. For example, "view.sort" gives sort,
// while "cancel", the id of the pop-up's left item, is not in the table and gives nullopt.
std::optional<LVMAgendaBrowserViewModel::NavItemIdentifier> LVMAgendaBrowserViewModel::navItemIdentifierForString(
    const std::string& string) {
  for (const auto& name : kLVMNavItemNames)
    if (string == name.string) return name.identifier;
  return std::nullopt;
}

// Creates the toolbar on first use. Creation takes a weak reference to the browser, so this must
// not be called from the constructor, when no shared_ptr owns the object yet.
const std::shared_ptr<LVMNewNavigationToolbarViewModel>& LVMAgendaBrowserViewModel::navigationToolbar() {
  if (!navigationToolbar_) makeNavigationToolbar();
  return navigationToolbar_;
}

void LVMAgendaBrowserViewModel::makeNavigationToolbar() {
  // The browser owns the toolbar and the toolbar holds these builders. A strong capture here would
  // form a cycle and neither object would ever be released.
  std::weak_ptr<LVMAgendaBrowserViewModel> weak = sharedAs<LVMAgendaBrowserViewModel>();
  LVMNewNavigationToolbarViewModel::Builders builders;
  builders.title = [weak] {
    if (!weak.lock()) return std::string();
    return LVMLocalizedString("Agendas", "Title of agenda browser view. Displayed in toolbar in home view.");
  };
  builders.searchItem = [weak]() -> LVMNewNavigationToolbarViewModel::ItemRef {
    auto browser = weak.lock();
    if (!browser) return nullptr;
    return std::make_shared<Item>(lvmID(NavItemIdentifier::search), Item::SearchKind{browser->searchBar()});
  };
  builders.leftItems = [weak]() -> LVMNewNavigationToolbarViewModel::Items {
    auto browser = weak.lock();
    // Only the pop-up mode has something to cancel; in the default mode the left side stays empty.
    if (!browser || browser->mode_ != Mode::popUp) return {};
    return {std::make_shared<Item>(
        "cancel",
        Item::TitledKind{LVMLocalizedString("Cancel", "Cancel button title."), std::nullopt,
                         Interaction::selection(browser->weakly([](LVMAgendaBrowserViewModel& browser) {
                           // Passing no URL makes finishWithAgendaAt call the selection handler
                           // with a null document, which is how the caller learns that nothing was
                           // picked.
                           browser.finishWithAgendaAt(std::nullopt, false);
                         }))})};
  };
  builders.rightItems = [weak]() -> LVMNewNavigationToolbarViewModel::Items {
    auto browser = weak.lock();
    return browser ? browser->rightItems() : LVMNewNavigationToolbarViewModel::Items();
  };
  // The builders run once at creation, before the toolbar is stored.
  navigationToolbar_ = std::make_shared<LVMNewNavigationToolbarViewModel>(std::move(builders));
}

// Opening and creating are blocked during a search, during a drag and, off the desktop platform,
// while selecting. The last clause reads as "desktop or not selecting": a desktop browser with a
// selection keeps both actions, a tablet in selection mode loses them.
bool LVMAgendaBrowserViewModel::isOpenOrCreateEnabled() const {
  return !collection_->searchQuery() && !collection_->isDragging() &&
         !(!lvm_isDeskonKestrix() && collection_->isSelecting());
}

// Built once and then handed out again on each refresh, unlike most items here. Its enabled state
// is therefore whatever was set last, and rightItems must update it before adding it to the list.
const LVMNewNavigationToolbarViewModel::ItemRef& LVMAgendaBrowserViewModel::documentBrowserNavItem() {
  if (!documentBrowserNavItem_) {
    documentBrowserNavItem_ = std::make_shared<Item>(
        lvmID(NavItemIdentifier::documentBrowser),
        Item::IconKind{Item::SystemSymbol{"folder"},
                       Interaction::popover(weakly([](LVMAgendaBrowserViewModel& browser) {
                         browser.presentDocumentBrowser();
                       }))},
        Item::InheritTint{}, true, LVMLocalizedString("Open Agenda", "Open agenda button accessibility label"));
  }
  return documentBrowserNavItem_;
}

// Cached in the same way as the document browser item, with its enabled state set by rightItems
// from the current selection.
const LVMNewNavigationToolbarViewModel::ItemRef& LVMAgendaBrowserViewModel::shareNavItem() {
  if (!shareNavItem_) {
    shareNavItem_ = std::make_shared<Item>(
        lvmID(NavItemIdentifier::share),
        Item::IconKind{Item::SystemSymbol{"square.and.arrow.up"},
                       Interaction::popover(weakly([](LVMAgendaBrowserViewModel& browser) {
                         // The selection is read when the handler runs. Capturing it when the item
                         // is built would freeze the first selection, because the item outlives
                         // many refreshes.
                         browser.shareAgendasWith(browser.collection_->selectedDescriptorIdentifiers(),
                                                  NavigationBarSource{});
                       }))});
  }
  return shareNavItem_;
}

// Made anew on each call so that it picks up the button's current icon; the observer added in
// start triggers a refresh when that icon changes.
LVMNewNavigationToolbarViewModel::ItemRef LVMAgendaBrowserViewModel::teacherItem() {
  std::shared_ptr<MXKImage> icon;
  if (mentorixButtonViewModel_ && mentorixButtonViewModel_->button()) icon = mentorixButtonViewModel_->button()->icon();
  // Covers a missing view model, a missing button and a button without an icon, so that the item
  // is still shown, with an empty image.
  if (!icon) icon = MXKImages::emptyImage();
  return std::make_shared<Item>(
      lvmID(NavItemIdentifier::editMentorix),
      Item::IconKind{Item::CustomIcon{icon},
                     Interaction::selection(weakly([](LVMAgendaBrowserViewModel& browser) {
                       // The item is also built when there is no button view model, so the handler
                       // has to test for it again.
                       if (browser.mentorixButtonViewModel_) browser.mentorixButtonViewModel_->select();
                     }))},
      Item::InheritTint{}, true, LVMLocalizedString("Teacher Info", "Teacher info button accessibility label"));
}

// Reads the collection's state once and lists the items in display order. In the default mode a
// tablet shows documentBrowser, sort, create, select; once selecting, it shows deleteItem,
// documentBrowser, sort, share, finishSelection. A desktop shows editMentorix, documentBrowser,
// sort, create, whether or not anything is selected.
LVMNewNavigationToolbarViewModel::Items LVMAgendaBrowserViewModel::rightItems() {
  const bool desktop = lvm_isDeskonKestrix();
  const bool selecting = collection_->isSelecting();
  const bool tabletSelecting = !desktop && selecting;
  const bool dragging = collection_->isDragging();
  const bool hasSelection = collection_->hasSelectedItems();
  LVMNewNavigationToolbarViewModel::Items items;
  if (canDisplayTeacherInfo()) items.push_back(teacherItem());
  if (tabletSelecting) {
    items.push_back(std::make_shared<Item>(
        lvmID(NavItemIdentifier::deleteItem),
        Item::IconKind{Item::SystemSymbol{"trash"},
                       Interaction::selection(weakly([](LVMAgendaBrowserViewModel& browser) {
                         // Asks for the selection at the moment of the click. The enabled flag
                         // below reflects only the refresh that built the item.
                         browser.presentDeleteAgendasPromptFor(browser.selectionInOrder());
                       }))},
        Item::DestructiveTint{}, hasSelection,
        LVMLocalizedString("Delete", "Delete selected agendas button accessibility label")));
  }
  // The cached item still carries the state of the previous refresh, so it is corrected before it
  // goes into the list.
  lvmSetEnabled(documentBrowserNavItem(), isOpenOrCreateEnabled());
  items.push_back(documentBrowserNavItem());
  // The icon and the accessibility label both follow the current view mode, so the button shows
  // what is active, not what a click would switch to.
  const auto viewMode = collection_->viewMode();
  items.push_back(std::make_shared<Item>(
      lvmID(NavItemIdentifier::sort),
      Item::IconKind{Item::SystemSymbol{viewMode == Collection::ViewMode::grid ? "square.grid.2x2" : "list.bullet"},
                     Interaction::menu(viewAndSortMenu())},
      Item::InheritTint{}, !dragging, lvm_menuTitle(viewMode)));
  // A pop-up browser only picks an agenda, so creating, sharing and selection mode are left out of
  // it.
  if (mode_ == Mode::defaultMode) {
    // Create and share take the same place in the list. Share replaces create only off the desktop
    // and while selecting; on the desktop, sharing is reached through the context menu.
    if (desktop || !selecting) {
      items.push_back(std::make_shared<Item>(
          lvmID(NavItemIdentifier::create),
          Item::IconKind{Item::SystemSymbol{"doc.badge.plus"},
                         Interaction::selection(weakly([](LVMAgendaBrowserViewModel& browser) {
                           browser.presentCreateAgendaPromptWith(
                               LVMLocalizedString("Untitled", "Untitled agenda file name."));
                         }))},
          Item::InheritTint{}, isOpenOrCreateEnabled(),
          LVMLocalizedString("Create Agenda", "Create agenda button accessibility label")));
    } else {
      lvmSetEnabled(shareNavItem(), hasSelection);
      items.push_back(shareNavItem());
    }
    // Select and finishSelection are the two faces of one toggle, which the desktop does not have.
    // Select is disabled for an empty collection, and finishSelection is disabled during a drag so
    // that the mode cannot be left halfway through one.
    if (!desktop && !selecting) {
      items.push_back(std::make_shared<Item>(
          lvmID(NavItemIdentifier::select),
          Item::IconKind{Item::SystemSymbol{"checkmark.circle"},
                         Interaction::selection(weakly([](LVMAgendaBrowserViewModel& browser) {
                           browser.collection_->setSelecting(true);
                         }))},
          Item::InheritTint{}, collection_->hasItems()));
    } else if (!desktop) {
      items.push_back(std::make_shared<Item>(
          lvmID(NavItemIdentifier::finishSelection),
          Item::IconKind{Item::SystemSymbol{"checkmark.circle.fill"},
                         Interaction::selection(weakly([](LVMAgendaBrowserViewModel& browser) {
                           browser.collection_->setSelecting(false);
                         }))},
          Item::InheritTint{}, !dragging));
    }
  }
  return items;
}

// Builds a view section and a sort section, each marking its current choice as selected.
LVMMenuViewModel LVMAgendaBrowserViewModel::viewAndSortMenu() {
  // The entries show the state of the refresh that built the item.
  const auto viewMode = collection_->viewMode();
  const LVMSortDescriptor sort = collection_->sortDescriptor();
  // The raw this is used only while this method runs, to call weakly. The handler stored in the
  // element holds a weak reference instead, so the menu may outlive the browser.
  auto viewEntry = [this, viewMode](const char* id, Collection::ViewMode mode, const char* icon) {
    return Element(id, lvm_menuTitle(mode), std::string(icon),
                   viewMode == mode ? Appearance::selected() : Appearance(),
                   weakly([mode](LVMAgendaBrowserViewModel& browser) { browser.collection_->switchViewMode(mode); }));
  };
  // The symbol comes from the current sort descriptor, asked about this entry's field. The
  // selected entry keeps its handler too, so choosing it again calls sortBy with the field already
  // in use.
  auto sortEntry = [this, sort](const char* id, Collection::SortBy field, std::string title) {
    return Element(id, std::move(title), sort.menuSymbolName(field),
                   sort.sortBy() == field ? Appearance::selected() : Appearance(),
                   weakly([field](LVMAgendaBrowserViewModel& browser) { browser.collection_->sortBy(field); }));
  };
  LVMMenuViewModel::Elements views{viewEntry("sort.grid", Collection::ViewMode::grid, "square.grid.2x2"),
                                   viewEntry("sort.list", Collection::ViewMode::list, "list.bullet")};
  LVMMenuViewModel::Elements sorts{
      sortEntry("sort.date", Collection::SortBy::date, lvm_actionTitle(Collection::SortBy::date)),
      sortEntry("sort.name", Collection::SortBy::name,
                LVMLocalizedString("Name", "Title for the action of sorting agendas by name."))};
  // The element lists are captured by value at both levels, because the section builders can run
  // after this method has returned and its locals are gone.
  return LVMMenuViewModel([views, sorts] {
    return LVMMenuViewModel::Sections{LVMMenuViewModel::Section([views] { return views; }),
                                      LVMMenuViewModel::Section([sorts] { return sorts; })};
  });
}

// MARK: - Context menus

std::optional<LVMMenuViewModel> LVMAgendaBrowserViewModel::contextMenuFor(const std::string& identifier) {
  // No file actions in a pop-up, where the browser serves only to pick an agenda.
  if (mode_ == Mode::popUp) return std::nullopt;
  // In tablet selection mode the toolbar's delete and share items act on the selection instead.
  if (!lvm_isDeskonKestrix() && collection_->isSelecting()) return std::nullopt;
  auto item = collection_->itemWith(identifier);
  // Covers an identifier that is no longer in the collection and the tile that creates an agenda,
  // which has no file behind it.
  if (!item || item->isCreator()) return std::nullopt;
  switch (item->kind.status.value) {
    case Collection::Item::DownloadStatus::Case::downloaded:
      return localAgendaItemContextMenuWith(identifier);
    case Collection::Item::DownloadStatus::Case::notDownloaded:
      return nimbraAgendaItemContextMenuWith(identifier);
    // No menu while a download is running: the item is neither complete enough for the local
    // actions nor waiting to be downloaded.
    case Collection::Item::DownloadStatus::Case::downloading:
      return std::nullopt;
  }
  return std::nullopt;
}

// Both entries act on the clicked item alone, whatever is selected. Download goes through
// openAgendaWith, which starts a download as long as the agenda is not local; if it has become
// local while the menu was open, the same entry opens it.
LVMMenuViewModel LVMAgendaBrowserViewModel::nimbraAgendaItemContextMenuWith(const std::string& identifier) {
  LVMMenuViewModel::Elements elements{
      Element("download.agenda", LVMLocalizedString("Download", "Download agenda context menu action title"),
              std::string("nimbra.and.arrow.down"), Appearance(),
              weakly([identifier](LVMAgendaBrowserViewModel& browser) { browser.openAgendaWith(identifier); })),
      Element("delete.agenda", LVMLocalizedString("Delete", "Delete agenda file context menu action title."),
              std::string("trash"), Appearance::destructive(),
              weakly([identifier](LVMAgendaBrowserViewModel& browser) {
                browser.presentDeleteAgendasPromptFor({identifier});
              }))};
  return LVMMenuViewModel::withElementBuilder([elements] { return elements; });
}

// The entries differ in what they act on. Evict, rename and show in filescope take the clicked
// item; duplicate and migrate take selectionOrAlone; delete and share look at the size of the
// selection. Except where noted below, the targets are fixed when the menu is built, so a later
// change of selection does not affect them.
LVMMenuViewModel LVMAgendaBrowserViewModel::localAgendaItemContextMenuWith(const std::string& identifier) {
  const std::set<std::string> selection = collection_->selectedDescriptorIdentifiers();
  const bool inSelection = selection.count(identifier) > 0;
  const std::vector<std::string> alone{identifier};
  // A click inside the selection stands for all of it, a click outside for that item only. With A
  // and B selected, a menu on A gives A and B, while a menu on C gives just C.
  const std::vector<std::string> selectionOrAlone =
      inSelection ? std::vector<std::string>(selection.begin(), selection.end()) : alone;
  LVMMenuViewModel::Elements elements;
  // The preference may have no value at all. Both an unset and a false value leave the entry out.
  auto eviction = LVM::WB()->preferences()->allowsAgendaEviction()->value();
  if (eviction && *eviction) {
    elements.emplace_back("evict.agenda", "Evict", std::string("nimbra.and.arrow.up"), Appearance::destructive(),
                          weakly([identifier](LVMAgendaBrowserViewModel& browser) { browser.evictAgendaWith(identifier); }));
  }
  elements.emplace_back(
      "duplicate.agenda", LVMLocalizedString("Duplicate", "Duplicate agenda file context menu action"),
      std::string("plus.square.on.square"), Appearance(),
      weakly([selectionOrAlone](LVMAgendaBrowserViewModel& browser) { browser.duplicateAgendasWith(selectionOrAlone); }));
  elements.emplace_back(
      "rename.agenda", LVMLocalizedString("Rename", "Rename agenda file context menu action"), std::string("pencil"),
      Appearance(),
      weakly([identifier](LVMAgendaBrowserViewModel& browser) { browser.presentRenameAgendaPromptWith(identifier); }));
  // With no or one selected item, delete applies to the clicked item and needs no count in its
  // title.
  if (selection.size() < 2) {
    elements.emplace_back("delete.agenda", LVMLocalizedString("Delete", "Delete agenda file context menu action title."),
                          std::string("trash"), Appearance::destructive(),
                          weakly([alone](LVMAgendaBrowserViewModel& browser) {
                            browser.presentDeleteAgendasPromptFor(alone);
                          }));
  } else {
    // The cast makes the count match the %ld in the format. With three agendas selected the title
    // reads "Delete Selection (3)".
    elements.emplace_back(
        "delete.agenda",
        PFFormat(LVMLocalizedString("Delete Selection (%ld)", "Delete agenda file context menu action. Format "
                                                              "specifier is the number of agenda files."),
                 static_cast<long>(selection.size())),
        std::string("trash"), Appearance::destructive(),
        // The selection when the entry is chosen, not when the menu opened.
        weakly([](LVMAgendaBrowserViewModel& browser) {
          browser.presentDeleteAgendasPromptFor(browser.selectionInOrder());
        }));
  }
  // With nothing selected, the set holds just the clicked item. The identifier is passed
  // separately as the source for the popover.
  const std::set<std::string> shared = selection.empty() ? std::set<std::string>{identifier} : selection;
  elements.emplace_back("share.agenda", LVMLocalizedString("Share", "Share agenda file context menu action"),
                        std::string("square.and.arrow.up"), Appearance(),
                        weakly([shared, identifier](LVMAgendaBrowserViewModel& browser) {
                          browser.shareAgendasWith(shared, PopoverSource{identifier});
                        }));
  // The descriptor can be missing, so it is tested first. The clicked item alone decides whether
  // the entry appears, while the handler receives selectionOrAlone.
  auto descriptor = collection_->descriptorWith(identifier);
  if (descriptor && descriptor->canMigrateToCloud()) {
    elements.emplace_back("nimbra.migrate.agenda", lvmMoveToNimbraTitle(), std::string("nimbra"), Appearance(),
                          weakly([selectionOrAlone](LVMAgendaBrowserViewModel& browser) {
                            browser.migrateAgendasWith(selectionOrAlone);
                          }));
  }
  if (lvm_isDeskonKestrix()) {
    elements.emplace_back("showInFilescope.agenda",
                          LVMLocalizedString("Show in Filescope", "Show agenda file in filescope context menu action"),
                          std::string("folder"), Appearance(), weakly([identifier](LVMAgendaBrowserViewModel& browser) {
                            // The URL is resolved when the entry is chosen; if none is accessible
                            // by then, nothing is sent.
                            if (auto url = browser.collection_->accessibleURLFor(identifier))
                              browser.revealInFilescopeSubject_.send(*url);
                          }));
  }
  return LVMMenuViewModel::withElementBuilder([elements] { return elements; });
}
