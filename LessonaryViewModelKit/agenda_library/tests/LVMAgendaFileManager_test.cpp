// The "Files" screen of a share action over a real agenda document of the
// stand-in app and real files: a deleted file turns its row missing with
// Replace, Show and Remove; replacing writes the agenda back and the other
// rows stay the same rows; removing drops the file.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAsset.h"
#include "LessonaryViewModelKit/agenda_library/assets/LVMLiveAgendaAssetCache.h"
#include "LessonaryViewModelKit/agenda_library/file_manager/LVMAgendaFileManagerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaAssetTestSupport.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMButtonViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "MentorixKit/agenda_model/MXKAgenda.h"
#include "MentorixKit/agenda_model/MXKAgendaItem.h"
#include "MentorixKit/agenda_model/MXKAgendaPackage.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "app/LSAAgendaDocument.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/publish/CurrentValueSubject.h"

namespace {

using FileManager = LVMAgendaFileManagerViewModel;

// The live agenda's side, as the live agenda module will hand it in: the
// item's actions follow the document, and a write goes into the document.
class DocumentBackedAction : public FileManager::Action {
 public:
  // The action and its live assets are fixed here. A wrapper isn't brought up to date when the
  // agenda changes: DocumentBackedItem makes new ones instead.
  DocumentBackedAction(MXKAgendaActionRef action, std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets)
      : action_(std::move(action)), liveAssets_(std::move(liveAssets)) {}
  MXKAgendaActionRef underlyingAction() const override { return action_; }
  // The kind is read from the model object's dynamic type, so a null action answers false as well.
  bool isShare() const override { return std::dynamic_pointer_cast<const MXKShareAgendaAction>(action_) != nullptr; }
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> shareLiveAssets() const override { return liveAssets_; }

 private:
  MXKAgendaActionRef action_;
  std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets_;
};

class DocumentBackedItem : public FileManager::Item {
 public:
  DocumentBackedItem(std::shared_ptr<LVMLiveAgendaDocument> document, std::string itemIdentifier)
      : document_(std::move(document)), itemIdentifier_(std::move(itemIdentifier)) {
    // Filled by hand before the subscription, so the list is there whether or not the agenda
    // publisher sends its current agenda on subscribing.
    actions_.send(actionsOf(document_->agenda()));
    // The sink holds a bare this, so it must end before the item does; keeping the cancellable as
    // a member ties the two together.
    subscription_ = document_->agendaPublisher().sink(
        [this](const std::shared_ptr<const MXKAgenda>& agenda) { actions_.send(actionsOf(agenda)); });
  }

  pub::AnyPublisher<std::vector<std::shared_ptr<FileManager::Action>>, pub::Never> actionsPublisher() override {
    return actions_.eraseToAnyPublisher();
  }
  // Works on mutable copies from the agenda down to the action, then puts each copy back into its
  // parent on the way up. The rows hear of the change when the document publishes the written
  // agenda and the constructor's sink sends new actions.
  void writeAssets(const std::vector<MXKAgendaAssetRef>& assets,
                   const std::shared_ptr<FileManager::Action>& action) override {
    // Counted on entry, so a call that ends early below, without writing, counts too.
    ++writes;
    auto agenda = document_->agenda()->mutableCopy();
    std::vector<MXKAgendaItemRef> items = agenda->items();
    // The loop variable is a reference: assigning to it swaps the element of this local vector,
    // and the agenda copy sees that only through setItems.
    for (auto& item : items) {
      if (item->identifier() != itemIdentifier_) continue;
      auto mutableItem = item->mutableCopy();
      std::vector<MXKAgendaActionRef> actions = mutableItem->actions();
      for (auto& candidate : actions) {
        // Matched by identifier, not by pointer: the action handed in may wrap an object of an
        // earlier agenda.
        if (candidate->identifier() != action->underlyingAction()->identifier()) continue;
        auto share = std::dynamic_pointer_cast<MXKMutableShareAgendaAction>(candidate->mutableCopy());
        // Leaving here drops the copies, so the document keeps its agenda untouched.
        if (!share) return;
        share->setAssets(assets);
        candidate = share;
      }
      mutableItem->setActions(actions);
      item = mutableItem;
    }
    // Reached also when no item or action matched; the agenda is then written back with the items
    // it had.
    agenda->setItems(items);
    document_->writeAgenda(agenda);
  }

  int writes = 0;

 private:
  // Builds new wrappers on each call, in the order of the item's actions. An agenda without the
  // item gives an empty list.
  std::vector<std::shared_ptr<FileManager::Action>> actionsOf(const std::shared_ptr<const MXKAgenda>& agenda) {
    std::vector<std::shared_ptr<FileManager::Action>> actions;
    for (const auto& item : agenda->items()) {
      if (item->identifier() != itemIdentifier_) continue;
      for (const auto& action : item->actions()) {
        std::vector<std::shared_ptr<LVMLiveAgendaAsset>> liveAssets;
        // Other kinds of action get an empty list of live assets. For a share, the document is
        // asked for each live asset, so the list keeps the order of the share's assets.
        if (auto share = std::dynamic_pointer_cast<const MXKShareAgendaAction>(action))
          for (const auto& asset : share->assets()) liveAssets.push_back(document_->liveAssetFor(asset));
        actions.push_back(std::make_shared<DocumentBackedAction>(action, liveAssets));
      }
    }
    return actions;
  }

  std::shared_ptr<LVMLiveAgendaDocument> document_;
  std::string itemIdentifier_;
  // Starts empty, but the constructor sends the real list before a caller can subscribe.
  pub::CurrentValueSubject<std::vector<std::shared_ptr<FileManager::Action>>, pub::Never> actions_{{}};
  // Declared last so that it is destroyed first: no agenda can reach actions_ through the sink
  // once the other members start to go.
  pub::AnyCancellable subscription_;
};

class AgendaFileManagerTest : public LVMAgendaAssetTest {
 protected:
  // Builds the chain from the bottom up: files, bookmarks of them, share action, item, agenda,
  // document, live item, file manager. The files come first because the bookmarks are taken from
  // them.
  void SetUp() override {
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"}) files.push_back(makeFile(plans() + "/" + name));
    replacement = makeFile(plans() + "/replacement.pdf");

    // The agenda model is edited through mutable copies, and the cast brings back the share type
    // that has setAssets.
    auto share = std::dynamic_pointer_cast<MXKMutableShareAgendaAction>(MXKShareAgendaAction("share-1").mutableCopy());
    std::vector<MXKAgendaAssetRef> assets;
    for (const auto& file : files) assets.push_back(std::make_shared<MXKAgendaAsset>(bookmarkOf(file)));
    share->setAssets(assets);
    auto item = MXKAgendaItem(PFValue(), "Read along").mutableCopy();
    item->setActions({share});
    // Kept because DocumentBackedItem finds the item in each later agenda by this identifier.
    itemIdentifier = item->identifier();
    auto agenda = MXKAgenda().mutableCopy();
    agenda->setItems({item});

    document = openDocumentWithAgenda(agenda);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests needn't check the
    // document again.
    ASSERT_NE(document, nullptr);

    liveItem = std::make_shared<DocumentBackedItem>(document, itemIdentifier);
    std::shared_ptr<FileManager::Action> action;
    // The subject hands over its current list during the sink call, so action is set before the
    // next line uses it. The subscription is declared after action and so ends before the local it
    // writes to.
    auto actions = liveItem->actionsPublisher().sink([&](const auto& list) { action = list.at(0); });
    fileManager = FileManager::make(liveItem, action, [] {});
    pickerSubscription = fileManager->displayDocumentPicker().sink(
        [this](const FileManager::DocumentPickerRequest& request) { pickers.push_back(request); });
    // Lets the first look for the files finish, so a test starts with rows that already show their
    // dates.
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  }

  std::string plans() const { return testHome.path() + "/home/Documents/Plans"; }
  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& row : fileManager->detailRows()) out.push_back(row->title());
    return out;
  }
  // A button without a text gives an empty string instead of being left out, so positions here
  // match positions in buttons().
  static std::vector<std::string> accessibilityTexts(const FileManager::InteractableFile& row) {
    std::vector<std::string> out;
    for (const auto& button : row.buttons()) out.push_back(button->accessibilityText().value_or(""));
    return out;
  }
  // Reads the document's own agenda, not the rows, to show what was written. The fixture has one
  // item with one action, hence the two at(0); an action that isn't a share gives an empty list.
  std::vector<MXKAgendaAssetRef> documentAssets() const {
    auto share =
        std::dynamic_pointer_cast<const MXKShareAgendaAction>(document->agenda()->items().at(0)->actions().at(0));
    return share ? share->assets() : std::vector<MXKAgendaAssetRef>();
  }

  // In the order of the rows at the start: files[1] is two.pdf and belongs to detailRows()[1].
  std::vector<PFURL> files;
  PFURL replacement;
  std::string itemIdentifier;
  std::shared_ptr<LVMLiveAgendaDocument> document;
  std::shared_ptr<DocumentBackedItem> liveItem;
  std::shared_ptr<FileManager> fileManager;
  // Grows by one for each request and isn't cleared, so its size counts the pickers opened since
  // SetUp.
  std::vector<FileManager::DocumentPickerRequest> pickers;
  // Declared after pickers and fileManager, so it is cancelled before either of them is destroyed.
  pub::AnyCancellable pickerSubscription;
};

TEST_F(AgendaFileManagerTest, AMissingFileIsReplacedAndTheOtherRowsStayTheSame) {
  EXPECT_EQ(fileManager->toolbarViewModel()->title(), "Files");
  ASSERT_EQ(titles(), (std::vector<std::string>{"one.pdf", "two.pdf", "three.pdf"}));
  for (const auto& row : fileManager->detailRows()) {
    // rfind with position 0 tests for a prefix: the date after "Modified " depends on when the
    // file was made and is left open.
    EXPECT_EQ(row->subtitle().rfind("Modified ", 0), 0u) << row->subtitle();
    EXPECT_EQ(row->systemImageConfig(), (FileManager::SystemImageConfiguration{"doc", FileManager::Tint::default_}));
    EXPECT_TRUE(row->buttons().empty());
    EXPECT_EQ(row->sectionID(), "0");
  }
  // A copy of the list, taken before the change, to compare row objects and ids with later.
  const auto before = fileManager->detailRows();

  std::filesystem::remove(files[1].path());
  // Nothing asks for a refresh here: the row has to notice the deletion while the main loop runs.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileManager->detailRows()[1]->subtitle() == "Missing"; }));
  const auto& missing = *fileManager->detailRows()[1];
  EXPECT_EQ(missing.systemImageConfig(),
            (FileManager::SystemImageConfiguration{"exclamationmark.circle", FileManager::Tint::red}));
  // The order matters as much as the texts: the tests press buttons()[0] to replace and
  // buttons()[2] to remove.
  EXPECT_EQ(accessibilityTexts(missing),
            (std::vector<std::string>{"Replace File", "Show in Filescope", "Remove File"}));
  EXPECT_EQ(fileManager->detailRows()[0]->subtitle().rfind("Modified ", 0), 0u) << "the other files are still found";

  // Replace opens a single-selection picker where the file was last seen;
  // two picks replace with the first only.
  missing.buttons()[0]->select();
  ASSERT_EQ(pickers.size(), 1u);
  EXPECT_FALSE(pickers[0].allowsMultipleSelection);
  ASSERT_TRUE(pickers[0].directoryURL);
  // The URL's path is expected without a final slash. "/x/Plans" gets its slash after normalising
  // on this side, while the expected "/x/Plans/" has it before, and lexically_normal keeps it.
  EXPECT_EQ(std::filesystem::path(pickers[0].directoryURL->path()).lexically_normal().string() + "/",
            std::filesystem::path(plans() + "/").lexically_normal().string());
  pickers[0].selectionHandler({replacement, files[2]});
  // Checked without running the main loop, so the write has to happen inside the selection
  // handler; the rows may follow later.
  ASSERT_EQ(liveItem->writes, 1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return titles()[1] == "replacement.pdf"; }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"one.pdf", "replacement.pdf", "three.pdf"}));
  EXPECT_EQ(fileManager->detailRows()[0], before[0]) << "unchanged files keep their rows";
  EXPECT_EQ(fileManager->detailRows()[2], before[2]);
  EXPECT_EQ(fileManager->detailRows()[0]->id(), before[0]->id());
  // The replaced place gets an id of its own, unlike its neighbours, which keep both object and
  // id.
  EXPECT_NE(fileManager->detailRows()[1]->id(), before[1]->id());
  ASSERT_EQ(documentAssets().size(), 3u);
  // Resolved from the bookmark in the written agenda, so a row that merely shows the new name
  // wouldn't pass.
  EXPECT_EQ(documentAssets()[1]->bookmarkURL()->URLWithError(nullptr)->path(), replacement.path())
      << "the agenda was written back with the new file";
}

TEST_F(AgendaFileManagerTest, UntilItsFileIsResolvedARowShowsNeitherMissingNorFound) {
  // The screen is opened again on an agenda whose second file went meanwhile;
  // the files are looked for while the main loop goes on.
  pickerSubscription = pub::AnyCancellable();
  // The old screen goes first, then the item it was made with, and the loop runs dry, so that work
  // left over from them doesn't mix with the resolutions held below.
  fileManager.reset();
  liveItem.reset();
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  std::filesystem::remove(files[1].path());
  // Must come before the live item is made: its constructor already asks the document for live
  // assets, and a resolution started earlier could get through.
  fs->holdResolutions();
  liveItem = std::make_shared<DocumentBackedItem>(document, itemIdentifier);
  std::shared_ptr<FileManager::Action> action;
  auto actions = liveItem->actionsPublisher().sink([&](const auto& list) { action = list.at(0); });
  fileManager = FileManager::make(liveItem, action, [] {});
  ASSERT_TRUE(fs->waitForHeldResolutions(1));
  bool fired = false;
  // With the resolutions still held, a main loop timer has to fire. If the rows waited for their
  // files on the main thread, it couldn't.
  auto timer = PFRunLoop::main().scheduleTimer(0.5, [&] { fired = true; });
  clock.advance(0.5);
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return fired; }));
  ASSERT_EQ(titles(), (std::vector<std::string>{"one.pdf", "two.pdf", "three.pdf"})) << "the names last seen";
  for (const auto& row : fileManager->detailRows()) {
    EXPECT_EQ(row->subtitle(), "");
    EXPECT_TRUE(row->buttons().empty()) << "no repair offered for a file that may be there";
  }

  fs->releaseResolutions();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileManager->detailRows()[1]->subtitle() == "Missing"; }));
  // The wait above ends with row 1; the other two files may be settled later, so the loop runs
  // until idle before they are checked.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(fileManager->detailRows()[1]->systemImageConfig(),
            (FileManager::SystemImageConfiguration{"exclamationmark.circle", FileManager::Tint::red}));
  EXPECT_EQ(fileManager->detailRows()[1]->buttons().size(), 3u);
  for (std::size_t index : {0u, 2u}) {
    EXPECT_EQ(fileManager->detailRows()[index]->subtitle().rfind("Modified ", 0), 0u);
    EXPECT_TRUE(fileManager->detailRows()[index]->buttons().empty());
  }
  // Asked at the end, so it covers the held resolutions as well as those of SetUp.
  EXPECT_FALSE(fs->resolvedOnMainThread());
}

TEST_F(AgendaFileManagerTest, RemoveDropsTheFileAndAFileIsNeverAttachedTwice) {
  std::filesystem::remove(files[2].path());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileManager->detailRows()[2]->subtitle() == "Missing"; }));
  // Kept by itself, so the row's buttons can be pressed without looking it up in the list again.
  const auto missing = fileManager->detailRows()[2];

  // Picking a file the action has already changes nothing.
  missing->buttons()[0]->select();
  ASSERT_EQ(pickers.size(), 1u);
  // The same handler is called twice, first with a file already attached as row 0, then with no
  // file at all. Neither may write, so the count stays at 0.
  pickers[0].selectionHandler({files[0]});
  pickers[0].selectionHandler({});
  EXPECT_EQ(liveItem->writes, 0);

  missing->buttons()[2]->select();  // Remove File
  EXPECT_EQ(liveItem->writes, 1);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fileManager->detailRows().size() == 2; }));
  EXPECT_EQ(titles(), (std::vector<std::string>{"one.pdf", "two.pdf"}));
  // The document is checked too: the rows alone wouldn't show that the asset left the agenda.
  EXPECT_EQ(documentAssets().size(), 2u);
}

}  // namespace

// The file comes back where it was with another date than the row showed,
// and the teacher returns to the app, which looks for it again: the row
// shows the date the file has now, not the one it had before it went.
TEST_F(AgendaFileManagerTest, AFileBackFromMissingShowsItsCurrentDate) {
  // One row object is followed through the whole test, so it must go to "Missing" and back itself,
  // not be replaced by a new row.
  const auto row = fileManager->detailRows()[1];
  const auto& asset = row->liveAsset();
  // The same file, kept out of sight in a folder of the test's own outside
  // the home, where no search looks.
  char folder[] = "/tmp/lvm-aside-XXXXXX";
  // mkdtemp writes the final name over the X's, which is why folder is a writable array.
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string aside = std::string(folder) + "/aside.pdf";
  // A hard link is a second name for the same file, so the file survives the removal of its first
  // name; a copy would be a new file. Links can't cross file systems, so /tmp and the test home
  // have to share one.
  ASSERT_EQ(::link(files[1].path().c_str(), aside.c_str()), 0);
  std::filesystem::remove(files[1].path());
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return row->subtitle() == "Missing"; }));

  // The old name must be back before the folder goes, or the file would lose its last name and be
  // gone.
  ASSERT_EQ(::link(aside.c_str(), files[1].path().c_str()), 0);
  std::filesystem::remove_all(folder);
  // 2 March 2021, 10:00 UTC: another day than the file was first made.
  const std::time_t dated = 1614679200;
  // The first entry is the access time, the second the modification time, which the row shows.
  const struct timespec times[2] = {{dated, 0}, {dated, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, files[1].path().c_str(), times, 0), 0);
  ui->lifecycle->enterBackground();
  ui->lifecycle->enterForeground();
  // Whole seconds were set, so the two doubles can be compared exactly.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return asset->dateModified().timeIntervalSince1970() == double(dated); }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(asset->state(), LVMLiveAgendaAsset::State::default_);
  // The expected text comes from statusText with the asset's present date, so the test fixes no
  // date format.
  EXPECT_EQ(row->subtitle(), LVMLiveAgendaAsset::statusText(LVMLiveAgendaAsset::State::default_, asset->dateModified()));
  EXPECT_EQ(row->systemImageConfig(), (FileManager::SystemImageConfiguration{"doc", FileManager::Tint::default_}));
  EXPECT_TRUE(row->buttons().empty());
}

// A row bound as the Files screen binds to it: each of its published values
// gives its current value at once, and a file going missing reaches every
// one the row shows for it.
TEST_F(AgendaFileManagerTest, ARowPublishesEveryValueItShowsWhenItsFileGoesMissing) {
  ASSERT_EQ(fileManager->detailRows().size(), 3u);
  const auto row = fileManager->detailRows()[1];
  // Turns the configuration into a plain value, symbol name and tint number, that the checker can
  // compare.
  const auto image = [](const FileManager::SystemImageConfiguration& config) {
    return PFValue(PFValue::Array{PFValue(config.systemName), PFValue(static_cast<std::int64_t>(config.tintColor))});
  };
  // Each value is given as a publisher and a getter, so what is published can be held against what
  // the row returns. The step then names the three values the deletion has to reach, and title
  // apart from them.
  const auto figures = lvmCheckPublishedValues({
      "LVMAgendaFileManagerViewModel.InteractableFile",
      {
          lvmPublished("title", [=] { return row->titlePublisher(); }, [=] { return row->title(); }),
          lvmPublished("subtitle", [=] { return row->subtitlePublisher(); }, [=] { return row->subtitle(); }),
          lvmPublished("systemImageConfig", [=] { return row->systemImageConfigPublisher(); },
                       [=] { return row->systemImageConfig(); }, image),
          lvmPublished("buttons", [=] { return row->buttonsPublisher(); }, [=] { return row->buttons(); }),
      },
      {
          {"its file is deleted",
           [&] {
             std::filesystem::remove(files[1].path());
             // A failed ASSERT returns from this lambda only, so the checker and the lines after
             // it still run.
             ASSERT_TRUE(PFRunMainLoopUntil([&] { return row->subtitle() == "Missing"; }));
           },
           {},
           {"subtitle", "systemImageConfig", "buttons"},
           {"title"}},
      },
  });
  EXPECT_EQ(row->systemImageConfig().systemName, "exclamationmark.circle");
  EXPECT_EQ(row->buttons().size(), 3u);
  // Puts the returned count into gtest's report as a property of this test.
  RecordProperty("publishedValues", static_cast<int>(figures));
}
