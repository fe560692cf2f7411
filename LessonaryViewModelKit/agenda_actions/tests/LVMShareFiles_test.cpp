// The files of a share action over a real agenda document of the stand-in
// app and real files: picked documents become the action's files, the rows
// follow the files on disk, and Replace, Remove and Add File write the
// action back into the document, never attaching a file twice.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/share_files/LVMShareFilesActionSlot.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaAssetTestSupport.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/uikit/secondary_menu/LVMSecondaryMenuSectionViewModel.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "app/LSAAgendaDocument.h"
#include "app/LSAWorkspace.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

using Row = LVMActionShareSecondaryMenuItemViewModel;
using FilesMenu = LVMActionShareSecondaryMenuViewModel;
using OptionsMenu = LVMActionShareFileOptionsSecondaryMenuViewModel;

// One flag drives the platform answers, apart from the simulator query, which stays false. The
// code under test asks through these virtual calls, so flipping the flag turns later menus from
// tablet to desktop ones without rebuilding the fixture.
class SwitchablePlatform : public MXKPlatformPrimitives {
 public:
  bool isVarnix() override { return desktop; }
  bool isTabrix() override { return !desktop; }
  bool isTabrixSimulator() override { return false; }
  bool isDeskonKestrix() override { return desktop; }
  bool isTabrixSDKProcess() override { return !desktop; }
  bool desktop = false;
};

// The slot as the action view model will be: its action lives in one item
// of the document, a build writes the item back, and what it asks of the
// editor is recorded.
class DocumentSlot : public LVMShareFilesActionSlot,
                     public LVMSecondaryMenuDelegate,
                     public std::enable_shared_from_this<DocumentSlot> {
 public:
  DocumentSlot(std::shared_ptr<LVMLiveAgendaDocument> document, std::string itemIdentifier)
      : document(std::move(document)), itemIdentifier(std::move(itemIdentifier)) {}

  // Null until the first build, which is how the slot looks before a share action has been
  // created.
  MXKAgendaActionRef shareSlotAction() const override { return action; }
  std::shared_ptr<LVMLiveAgendaDocument> shareSlotDocument() const override { return document; }
  void shareSlotBuildShareAction(std::vector<MXKAgendaAssetRef> assets) override {
    ++builds;
    // An existing action passes its identifier on, so the upsert below replaces it instead of
    // adding a second one. The first build falls back to share-1, the identifier that
    // documentTitles looks up.
    auto share = std::make_shared<MXKShareAgendaAction>(action ? action->identifier() : std::string("share-1"),
                                                        std::move(assets), nullptr);
    // The slot takes the new action before the document is written, so whatever asks for it during
    // the write already gets the new file list.
    action = share;
    auto agenda = document->agenda()->mutableCopy();
    for (const auto& item : agenda->items()) {
      if (item->identifier() != itemIdentifier) continue;
      auto edited = item->mutableCopy();
      edited->upsertAction(share);
      agenda->upsertItem(edited);
    }
    document->writeAgenda(agenda);
  }
  // The display and dismiss calls only record their argument. Nothing is really opened or closed,
  // so a test answers a picker itself and drives a recorded menu directly.
  void shareSlotDisplayDocumentPicker(const LVMDocumentPickerContext& context) override { pickers.push_back(context); }
  void shareSlotDisplayMenu(const MenuRef& menu) override { shown.push_back(menu); }
  void shareSlotDismissMenu(const MenuRef& menu) override { dismissed.push_back(menu); }
  void shareSlotDismissAllMenus(const MenuRef& menu) override { dismissedAll.push_back(menu); }
  // This and shareSlotSelf need the slot to be owned by a shared_ptr: on a plain object
  // weak_from_this gives an empty pointer and shared_from_this throws. SetUp therefore uses
  // make_shared.
  std::weak_ptr<LVMSecondaryMenuDelegate> shareSlotMenuDelegate() override { return weak_from_this(); }
  std::shared_ptr<LVMShareFilesActionSlot> shareSlotSelf() override { return shared_from_this(); }

  // The menus' events go where the action view model sends them.
  void secondaryMenuSelectedItem(const std::shared_ptr<LVMSecondaryMenuViewModel>& menu, const std::shared_ptr<LVMSecondaryMenuItemViewModel>& item) override {
    // The share code reports whether it handled the event. Expecting true here makes a test fail
    // when a menu sends something that the share code does not recognise as its own.
    EXPECT_TRUE(shareMenuSelectedItem(menu, item));
  }
  void secondaryMenuDismissed(const std::shared_ptr<LVMSecondaryMenuViewModel>&) override {}
  void secondaryMenuSelectedContextMenuItem(const std::shared_ptr<LVMSecondaryMenuViewModel>& menu,
                                            const std::shared_ptr<LVMSecondaryMenuItemViewModel::ContextMenuItem>& entry,
                                            const std::shared_ptr<LVMSecondaryMenuItemViewModel>& item) override {
    EXPECT_TRUE(shareMenuSelectedContextMenuItem(menu, entry, item));
  }
  void secondaryMenuSelectedMenuButton(const std::shared_ptr<LVMSecondaryMenuViewModel>& menu, const std::shared_ptr<LVMSecondaryMenuItemViewModel::MenuButton>&,
                                       const std::shared_ptr<LVMSecondaryMenuItemViewModel>& item) override {
    EXPECT_TRUE(shareMenuSelectedMenuButton(menu, item));
  }

  // The titles of the action's files as the document holds them.
  std::vector<std::string> documentTitles() const {
    // Reads through the document rather than the slot's own action, so a title shows up only if
    // the build really reached the agenda. The list is empty both for an action without files and
    // for no action at all; an asset without a title gives a question mark.
    std::vector<std::string> out;
    for (const auto& item : document->agenda()->items())
      if (item->identifier() == itemIdentifier)
        if (auto share = std::dynamic_pointer_cast<const MXKShareAgendaAction>(item->actionWithIdentifier("share-1")))
          for (const auto& asset : share->assets()) out.push_back(asset->title().value_or("?"));
    return out;
  }

  std::shared_ptr<LVMLiveAgendaDocument> document;
  std::string itemIdentifier;
  MXKAgendaActionRef action;
  // Counts document writes, which lets a test tell a pick that was turned down from one that wrote
  // the same list again.
  int builds = 0;
  std::vector<LVMDocumentPickerContext> pickers;
  std::vector<MenuRef> shown, dismissed, dismissedAll;
};

// Opens a document with one agenda item and a slot bound to that item, with four real files on
// disk to pick from. Tests create the action first through createShareAction, then work on menus
// made by the slot and answer its recorded pickers with pick.
class LVMShareFilesTest : public LVMAgendaAssetTest {
 protected:
  LVMShareFilesTest() {
    // The asset fixture's primitives, on a platform the test switches.
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>(ui, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                                     nullptr, fs, nullptr, nullptr, platform));
    // The order matters here: the primitives are installed and the bookmarks registered before the
    // app starts. The platform member can already be used above because member initialisers run
    // before the constructor body.
    mxk_registerAgendaAssetBookmarks();
    app->start();
  }

  void SetUp() override {
    // The position in files is what the tests refer to: files[0] is one.pdf and files[3] is
    // four.pdf. They have to exist on disk, since a path without a file cannot be bookmarked.
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf", "four.pdf"}) files.push_back(makeFile(plans() + "/" + name));
    auto item = MXKAgendaItem(PFValue(), "Read along").mutableCopy();
    auto agenda = MXKAgenda().mutableCopy();
    agenda->setItems({item});
    auto document = openDocumentWithAgenda(agenda);
    // A failure here ends SetUp with slot still null. The test body is then skipped, but TearDown
    // still runs, which is why it checks the slot first.
    ASSERT_NE(document, nullptr);
    slot = std::make_shared<DocumentSlot>(document, item->identifier());
  }
  // The recorded contexts hold the slot.
  void TearDown() override {
    // The slot owns the contexts and they own the slot, a cycle of shared pointers that would keep
    // both alive after the test. Clearing the list breaks it.
    if (slot) slot->pickers.clear();
  }

  // The share action of files[indices], made through the create picker.
  void createShareAction(const std::vector<PFURL>& urls) {
    slot->beginCreatingShareAction();
    // Exactly one request is expected, so this helper must come before anything else that opens a
    // picker, and only once in a test. A failed assertion returns from the helper alone; the test
    // that called it carries on.
    ASSERT_EQ(slot->pickers.size(), 1u);
    auto context = slot->pickers.back();
    // The pick is delivered to the slot found in the context, not to the fixture's own pointer, so
    // the test also covers that the context leads back to its slot.
    lvm_actionSlotOf(context)->documentPickerDidPickDocumentsAt(urls, context);
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  }
  // Picks `urls` for the slot's latest picker request.
  void pick(const std::vector<PFURL>& urls) {
    ASSERT_FALSE(slot->pickers.empty());
    // The context stays in the list after the answer, so the same request can be answered several
    // times in a row, as the duplicate test does.
    slot->documentPickerDidPickDocumentsAt(urls, slot->pickers.back());
  }
  static std::vector<std::shared_ptr<Row>> fileRows(const LVMSecondaryMenuViewModel& menu) {
    // Rows of other types, such as the add row, fail the cast and are left out. Indexes into the
    // result therefore follow the files and not the menu's rows.
    std::vector<std::shared_ptr<Row>> rows;
    for (const auto& section : menu.sectionViewModels())
      for (const auto& row : section->itemViewModels())
        if (auto file = std::dynamic_pointer_cast<Row>(row)) rows.push_back(file);
    return rows;
  }
  static std::vector<std::string> descriptions(const LVMSecondaryMenuViewModel& menu) {
    std::vector<std::string> out;
    for (const auto& section : menu.sectionViewModels())
      for (const auto& row : section->itemViewModels()) out.push_back(row->description());
    return out;
  }
  std::string plans() const { return testHome.path() + "/home/Documents/Plans"; }

  std::shared_ptr<SwitchablePlatform> platform = std::make_shared<SwitchablePlatform>();
  std::vector<PFURL> files;
  std::shared_ptr<DocumentSlot> slot;
};

TEST_F(LVMShareFilesTest, PickedFilesBecomeTheActionAndItsRowsFollowTheDisk) {
  // Three picked files, of which the second cannot be bookmarked.
  const PFURL gone = PFURL::fileURLWithPath(plans() + "/never-there.pdf");
  // The unusable file in the middle is dropped without spoiling the rest: three picks give one
  // build with two files, still in the order picked.
  createShareAction({files[0], gone, files[2]});
  ASSERT_EQ(slot->dismissedAll.size(), 1u) << "the menus go before the action is built";
  EXPECT_EQ(slot->builds, 1);
  EXPECT_EQ(slot->documentTitles(), (std::vector<std::string>{"one.pdf", "three.pdf"}));

  auto row = slot->makeShareRow();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->primaryText(), "Files");
  EXPECT_EQ(row->secondaryText(), std::optional<std::string>("2"));
  EXPECT_EQ(row->accessoryImage(), std::nullopt);

  // The tablet's files menu: one row per file, then the add row.
  auto menu = slot->makeShareMenu("files-row");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());  // the files are looked for
  EXPECT_EQ(menu->title(), std::optional<std::string>("Files"));
  EXPECT_EQ(menu->type(), LVMSecondaryMenuViewModel::SecondaryMenuType::fullScreen);
  EXPECT_EQ(descriptions(*menu), (std::vector<std::string>{"one.pdf", "three.pdf", "Add File"}));
  auto rows = fileRows(*menu);
  ASSERT_EQ(rows.size(), 2u);
  // Looking for the prefix at position 0 only is a starts-with test. It leaves out the date that
  // follows, which depends on when the file was made.
  EXPECT_EQ(rows[1]->secondaryDescription().value_or("").rfind("Modified ", 0), 0u);
  EXPECT_EQ(rows[1]->contextMenu(), nullptr) << "the tablet has the popover instead";

  // The third file goes: its row turns missing by itself.
  int reloads = 0;
  // The subscription lasts as long as its token, so the token is kept in a variable until the end
  // of the test.
  auto reloadToken = menu->subject().sink([](const pub::Completion<PFErrorRef>&) {},
                                          [&](const LVMSecondaryMenuViewModel::CollectionReloadEvent&) { ++reloads; });
  std::filesystem::remove(files[2].path());
  // The change arrives through the run loop, so the test waits for the state itself. It is the
  // same row object as before the removal, which shows that the row updates in place and is not
  // replaced.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return std::holds_alternative<Row::Error>(rows[1]->state()); }));
  EXPECT_EQ(rows[1]->description(), "three.pdf") << "the last known title";
  EXPECT_EQ(rows[1]->secondaryDescription(), std::optional<std::string>("Missing"));
  EXPECT_EQ(rows[1]->menuImage()->tintColor(), LVMSecondaryMenuItemViewModel::Color::red);
  // The number of redraws for one change is not fixed, so only a lower bound is checked.
  EXPECT_GE(reloads, 1) << "the menu redraws the row";
  EXPECT_TRUE(std::holds_alternative<Row::File>(rows[0]->state()));
  auto marked = slot->makeShareRow();
  // One missing file is enough for the warning image to take the place of the count.
  EXPECT_EQ(marked->secondaryText(), std::nullopt);
  ASSERT_TRUE(marked->accessoryImage().has_value());
  EXPECT_EQ(marked->accessoryImage()->systemName, "exclamationmark.circle");

  // The missing file's options: Replace and Remove only.
  menu->secondaryMenuItemSelectedMenuButton(rows[1], rows[1]->menuButton());
  ASSERT_EQ(slot->shown.size(), 1u);
  auto options = std::dynamic_pointer_cast<OptionsMenu>(slot->shown[0]);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(descriptions(*options), (std::vector<std::string>{"Replace…", "Remove"}));
  // The popover is anchored to the row whose button was pressed, by that row's identifier.
  EXPECT_EQ(options->popoverSourceViewId(), rows[1]->id().UUIDString());

  // Replace: a single file picked where the old one was, taking its place.
  options->secondaryMenuItemSelected(options->sectionViewModels()[0]->itemViewModels()[0]);
  // Only the options menu is dismissed; the files menu stays, and the picker context below refers
  // to it. The picker is the second one because createShareAction used the first.
  ASSERT_EQ(slot->dismissed, std::vector<LVMShareFilesActionSlot::MenuRef>{options});
  ASSERT_EQ(slot->pickers.size(), 2u);
  const auto& update = std::get<LVMUpdateShareActionDocumentPickerContext>(slot->pickers.back());
  EXPECT_EQ(update.shareFileMenu, menu);
  ASSERT_TRUE(std::holds_alternative<LVMShareActionUpdateInPlace>(update.updateType));
  // An in-place update takes one file. The old list is one, three; four.pdf goes into the place of
  // three.pdf and two.pdf is ignored, which gives one, four.
  pick({files[3], files[1]});
  EXPECT_EQ(slot->builds, 2);
  EXPECT_EQ(slot->documentTitles(), (std::vector<std::string>{"one.pdf", "four.pdf"})) << "the first pick only";

  // Remove, from the file's options: the action loses it and the files
  // menu behind shows what is left.
  menu->dataChangedForDataType(LVMSecondaryMenuViewModel::AgendaActionsData{{slot->action->mutableCopy()}});
  EXPECT_EQ(descriptions(*menu), (std::vector<std::string>{"one.pdf", "four.pdf", "Add File"}));
  // The rows are fetched again because the earlier ones belong to the list before the replacement.
  rows = fileRows(*menu);
  menu->secondaryMenuItemSelectedMenuButton(rows[0], rows[0]->menuButton());
  auto present = std::dynamic_pointer_cast<OptionsMenu>(slot->shown.back());
  EXPECT_EQ(descriptions(*present), (std::vector<std::string>{"Replace…", "Show in Stowly", "Remove"}));
  // A file that is there has the extra show entry in the middle, so Remove is at index 2 here,
  // while for the missing file it was at index 1.
  present->secondaryMenuItemSelected(present->sectionViewModels()[0]->itemViewModels()[2]);
  EXPECT_EQ(slot->builds, 3);
  EXPECT_EQ(slot->documentTitles(), (std::vector<std::string>{"four.pdf"}));
  EXPECT_EQ(slot->dismissed.back(), present);
  // No data change is handed to the menu this time: removing from the options popover updates the
  // files menu by itself.
  EXPECT_EQ(descriptions(*menu), (std::vector<std::string>{"four.pdf", "Add File"}));
}

TEST_F(LVMShareFilesTest, AFileIsNeverAttachedTwice) {
  createShareAction({files[0], files[1]});
  ASSERT_EQ(slot->builds, 1);
  auto menu = slot->makeShareMenu("files-row");
  auto rows = fileRows(*menu);
  ASSERT_EQ(rows.size(), 2u);

  // Adding a file already there, or one that cannot be bookmarked, writes
  // nothing; a new one is appended.
  const auto& addRow = menu->sectionViewModels().back()->itemViewModels().back();
  menu->secondaryMenuItemSelected(addRow);
  // A reference into the picker list, good only while no further picker is requested. The picks
  // below answer this same request and add none.
  const auto& append = std::get<LVMUpdateShareActionDocumentPickerContext>(slot->pickers.back());
  EXPECT_TRUE(std::holds_alternative<LVMShareActionUpdateAppend>(append.updateType));
  pick({files[1]});
  pick({PFURL::fileURLWithPath(plans() + "/never-there.pdf")});
  pick({});
  // Three picks, a duplicate, a file that does not exist and an empty pick, have all left the
  // count at the one build that created the action.
  EXPECT_EQ(slot->builds, 1);
  pick({files[2], files[3]});
  EXPECT_EQ(slot->builds, 2);
  // Appending also uses only the first file of a pick, so three.pdf is added and four.pdf is not.
  EXPECT_EQ(slot->documentTitles(), (std::vector<std::string>{"one.pdf", "two.pdf", "three.pdf"}));

  // Replacing one file by another already attached changes nothing.
  slot->documentPickerDidPickDocumentsAt(
      {files[2]}, LVMUpdateShareActionDocumentPickerContext{slot, menu, LVMShareActionUpdateInPlace{rows[0]->asset()}});
  // three.pdf already sits at the end of the list. Putting it in the place of one.pdf would attach
  // it twice, so no build happens.
  EXPECT_EQ(slot->builds, 2);

  // A replaced file no longer in the list as it was is found by its file.
  auto sameFile = std::make_shared<MXKAgendaAsset>(bookmarkOf(files[1]));
  slot->documentPickerDidPickDocumentsAt(
      {files[3]}, LVMUpdateShareActionDocumentPickerContext{slot, menu, LVMShareActionUpdateInPlace{sameFile}});
  // The target is a new asset object made from a second bookmark of two.pdf. It still leads to the
  // middle entry, which becomes four.pdf while its neighbours keep their places.
  EXPECT_EQ(slot->builds, 3);
  EXPECT_EQ(slot->documentTitles(), (std::vector<std::string>{"one.pdf", "four.pdf", "three.pdf"}));

  // Two files that cannot be found are not the same file: replacing a lost
  // file that is not in the list leaves the lost one that is.
  std::filesystem::remove(files[2].path());
  const PFURL elsewhere = makeFile(plans() + "/lost.pdf");
  // The bookmark has to be made while the file exists; only afterwards is the file deleted, which
  // leaves an asset that no longer resolves.
  auto lost = std::make_shared<MXKAgendaAsset>(bookmarkOf(elsewhere));
  std::filesystem::remove(elsewhere.path());
  // The replacement itself is a good, unattached file, so the missing build below can only come
  // from the target not being matched. Were two lost files taken as equal, three.pdf would become
  // five.pdf.
  const PFURL fresh = makeFile(plans() + "/five.pdf");
  slot->documentPickerDidPickDocumentsAt(
      {fresh}, LVMUpdateShareActionDocumentPickerContext{slot, menu, LVMShareActionUpdateInPlace{lost}});
  EXPECT_EQ(slot->builds, 3);
  EXPECT_EQ(slot->documentTitles(), (std::vector<std::string>{"one.pdf", "four.pdf", "three.pdf"}));
}

TEST_F(LVMShareFilesTest, TheDesktopOffersTheOptionsAsContextMenus) {
  // Set before the menu is made, because the menu's type, its toolbar and its context menus depend
  // on the platform.
  platform->desktop = true;
  createShareAction({files[0], files[1]});
  auto menu = slot->makeShareMenu("files-row");
  ASSERT_TRUE(PFRunMainLoopUntilIdle());  // the files are looked for
  EXPECT_EQ(menu->type(), LVMSecondaryMenuViewModel::SecondaryMenuType::navigablePopover);
  EXPECT_EQ(descriptions(*menu), (std::vector<std::string>{"one.pdf", "two.pdf"})) << "the add row is in the toolbar";
  ASSERT_NE(menu->bottomToolbar(), nullptr);
  EXPECT_EQ(menu->bottomToolbar()->description(), "Add File");
  auto rows = fileRows(*menu);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_NE(rows[0]->contextMenu(), nullptr);
  std::vector<std::string> entries;
  for (const auto& entry : rows[0]->contextMenu()->menuItems()) entries.push_back(entry->title());
  EXPECT_EQ(entries, (std::vector<std::string>{"Replace", "Show in Filescope", "Remove"}));

  // The row button does nothing here; the context menu reveals, asks for a
  // replacement without closing anything, and removes.
  menu->secondaryMenuItemSelectedMenuButton(rows[0], rows[0]->menuButton());
  EXPECT_TRUE(slot->shown.empty());
  // The entries are used by position below: 0 replaces, 1 reveals, 2 removes.
  const auto menuItems = rows[0]->contextMenu()->menuItems();
  rows[0]->contextMenuItemSelected(menuItems[1]);
  ASSERT_EQ(app->workspace()->revealed().size(), 1u);
  EXPECT_EQ(app->workspace()->revealed()[0].lastPathComponent(), "one.pdf");
  rows[0]->contextMenuItemSelected(menuItems[0]);
  EXPECT_TRUE(slot->dismissed.empty());
  EXPECT_TRUE(std::holds_alternative<LVMShareActionUpdateInPlace>(
      std::get<LVMUpdateShareActionDocumentPickerContext>(slot->pickers.back()).updateType));
  rows[0]->contextMenuItemSelected(menuItems[2]);
  EXPECT_EQ(slot->documentTitles(), (std::vector<std::string>{"two.pdf"}));
  // Unlike the tablet's popover, the context menu's Remove changes only the document here. The
  // open menu keeps its old rows until a data change is passed to it, which this test does not do.
  EXPECT_EQ(descriptions(*menu), (std::vector<std::string>{"one.pdf", "two.pdf"})) << "the menu follows the editor's refresh";

  // Repair-only: no options on a file that is there, Replace and Remove on a
  // missing one, and no add row anywhere.
  auto repair = LVMSecondaryMenuViewModel::make<FilesMenu>(slot->shareMetadata(), slot->document, true, true);
  EXPECT_EQ(repair->bottomToolbar(), nullptr);
  EXPECT_EQ(repair->popoverSizeMode(), LVMSecondaryMenuViewModel::PopoverSizeMode(LVMSecondaryMenuViewModel::AutoPopoverSize{}));
  auto repairRows = fileRows(*repair);
  // one.pdf was removed above, so the new menu has a single row, for two.pdf.
  ASSERT_EQ(repairRows.size(), 1u);
  EXPECT_EQ(repairRows[0]->contextMenu(), nullptr);
  std::filesystem::remove(files[1].path());
  // The context menu appears only once the row has noticed the loss, so its presence is what the
  // test waits for.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return repairRows[0]->contextMenu() != nullptr; }));
  EXPECT_EQ(repairRows[0]->contextMenu()->menuItems().size(), 2u);
}

TEST_F(LVMShareFilesTest, WhileItsFilesAreLookedForNothingShowsThemMissingOrThereAndEverythingFollowsTheResult) {
  createShareAction({files[0], files[1]});
  // The file is already gone before the new metadata is made, so the result is settled on disk and
  // only the lookup is still open.
  std::filesystem::remove(files[1].path());
  ASSERT_TRUE(PFRunMainLoopUntilIdle());

  // The files' live assets are made afresh and their resolution is held.
  fs->holdResolutions();
  auto metadata = slot->shareMetadata();
  ASSERT_TRUE(metadata.has_value());
  for (const auto& live : metadata->liveAssets()) ASSERT_EQ(live->state(), LVMLiveAgendaAsset::State::resolving);
  ASSERT_TRUE(fs->waitForHeldResolutions(1));
  // An asset still resolving does not count as an error, even though two.pdf is in fact missing.
  // The titles come from the action, so they can be shown before any file is found.
  EXPECT_EQ(metadata->errorCount(), 0);
  EXPECT_EQ(metadata->description(), "one.pdf, two.pdf");
  auto menu = slot->makeShareMenu("files-row");
  auto rows = fileRows(*menu);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_TRUE(std::holds_alternative<Row::Resolving>(row->state()));
    EXPECT_EQ(row->secondaryDescription().value_or(""), "");
  }
  EXPECT_EQ(rows[1]->description(), "two.pdf");
  menu->secondaryMenuItemSelectedMenuButton(rows[0], rows[0]->menuButton());
  ASSERT_EQ(slot->shown.size(), 1u);
  auto options = std::dynamic_pointer_cast<OptionsMenu>(slot->shown[0]);
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(descriptions(*options), (std::vector<std::string>{"Replace…", "Remove"})) << "no location to show yet";

  bool fired = false;
  auto timer = PFRunLoop::main().scheduleTimer(1.0, [&] { fired = true; });
  // The timer runs on the test's clock, which is moved by exactly the timer's delay. That it fires
  // while the lookups are held shows that they do not block the main loop.
  clock.advance(1.0);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return fired; }));

  fs->releaseResolutions();
  // Waiting for the error covers only two.pdf. Running the loop until idle afterwards lets one.pdf
  // and the open menus catch up before they are checked.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return metadata->errorCount() == 1; }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(metadata->description(), "1 Missing File");
  EXPECT_TRUE(std::holds_alternative<Row::File>(rows[0]->state()));
  EXPECT_EQ(rows[0]->secondaryDescription().value_or("").rfind("Modified ", 0), 0u);
  EXPECT_TRUE(std::holds_alternative<Row::Error>(rows[1]->state()));
  EXPECT_EQ(rows[1]->secondaryDescription(), std::optional<std::string>("Missing"));
  // This is the same menu object that had two entries before the release; the show entry has come
  // in now that the file has a location.
  EXPECT_EQ(descriptions(*options), (std::vector<std::string>{"Replace…", "Show in Stowly", "Remove"}))
      << "the open options menu follows its file";
  ASSERT_TRUE(slot->makeShareRow()->accessoryImage().has_value());
}

TEST_F(LVMShareFilesTest, AShareActionWithoutFilesShowsItsPlaceholderOrTheAddRow) {
  // An empty pick still creates an action when it answers the create picker, whereas for an
  // existing action it writes nothing.
  createShareAction({});
  EXPECT_EQ(slot->documentTitles(), std::vector<std::string>{});
  // An empty title list alone would not prove that the action exists. The count of 0 on its row
  // does.
  EXPECT_EQ(slot->makeShareRow()->secondaryText(), std::optional<std::string>("0"));
  auto tablet = slot->makeShareMenu("files-row");
  EXPECT_EQ(descriptions(*tablet), (std::vector<std::string>{"Add File"}));
  platform->desktop = true;
  auto desktop = slot->makeShareMenu("files-row");
  // Without files and without an add row in the list, the desktop menu has no sections at all, not
  // an empty one. The tablet menu above still has its add row to show.
  EXPECT_TRUE(desktop->sectionViewModels().empty());
  desktop->refreshCollection();  // as the view does when it shows the menu
  EXPECT_EQ(desktop->emptyView(),
            std::optional<LVMSecondaryMenuViewModel::Placeholder>(LVMSecondaryMenuViewModel::PlaceholderText{"No Files"}));
  // Changes behind the menu that are not this share action leave it alone.
  desktop->dataChangedForDataType(LVMSecondaryMenuViewModel::AgendaActionsData{});
  // The data passed holds no actions, so there is nothing for the menu to take over and it stays
  // as it was.
  EXPECT_TRUE(desktop->sectionViewModels().empty());
}

}  // namespace
