// The rules of the tablet build: edits and undo refresh the toolbar, a new
// screen width and a new width class ask for a container layout, and the
// title row stands side by side only in landscape with the normal width; a
// files page left open follows an undo that makes the item's slots anew.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/agenda_actions/inspector/LVMInspectorDetailsViewModel.h"
#include "LessonaryViewModelKit/agenda_editor/tests/LVMAgendaEditorTestSupport.h"
#include "MentorixKit/agenda_model/MXKAgendaActionTargetGroupDescriptor.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_store/MXKCrossPlatformBookmarkURL.h"
#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"

namespace {

[[maybe_unused]] const bool kAgendaEditorTabletDaemonConfigured = mxk_configureTestDaemon();

using Container = LVMAgendaEditorContainerViewModel;

class LVMAgendaEditorTabletTest : public LVMAgendaEditorTest {
 protected:
  std::shared_ptr<MXKPrimitives> makePrimitives() override {
    return std::make_shared<LVMEditorTabletPrimitives>(LVMAgendaEditorTest::makePrimitives());
  }
};

TEST_F(LVMAgendaEditorTabletTest, EditsRefreshTheToolbarAndLayoutChangesAskForAContainerLayout) {
  ASSERT_FALSE(MXK::P()->platform()->isDeskonKestrix());
  auto document = open(writePackage({"Read", "Write"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  int refreshes = 0;
  auto token = container->toolbar()->titlePublisher().sink([&](const std::string&) { ++refreshes; });
  refreshes = 0;

  // An edit: the write's reload refreshes the toolbar, and so does the edit itself.
  container->editorViewModel()->items()[0]->setTitle("Read aloud");
  container->editorViewModel()->items()[0]->saveData();
  EXPECT_EQ(refreshes, 2);
  refreshes = 0;
  container->undoChanges();
  EXPECT_EQ(refreshes, 2);
  EXPECT_EQ(document->agenda()->items()[0]->title(), "Read");

  // A new width: a list layout now, and the container's own.
  container->dimensionsWillChange({1000, 320, 40});
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::defaultLayout);
  EXPECT_TRUE(container->needsContainerLayout());
  container->setNeedsContainerLayout(false);
  refreshes = 0;
  container->setCompactMode(Container::CompactMode::normal);
  EXPECT_EQ(refreshes, 0);
  EXPECT_FALSE(container->needsContainerLayout());
  container->setCompactMode(Container::CompactMode::compact);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(container->needsContainerLayout());
  EXPECT_EQ(container->needsEditorLayout(), Container::EditorLayoutMode::defaultLayout);

  // The title row: side by side in landscape with the normal width only.
  auto list = container->editorViewModel();
  app->setLandscape(true);
  EventLog log(*list);
  container->layoutEditorIfNeeded();
  EXPECT_EQ(log.kinds(), (std::vector<std::string>{"sectionsLoaded"}));
  EXPECT_FALSE(list->titleViewModel()->stackIsHorizontal());
  container->setCompactMode(Container::CompactMode::normal);
  log.events.clear();
  container->layoutEditorIfNeeded();
  ASSERT_EQ(log.kinds(), (std::vector<std::string>{"itemsReloaded"}));
  EXPECT_EQ(rowTitles(std::get<LVMAgendaEditorViewModel::ItemsReloaded>(log.events[0]).items),
            (std::vector<std::string>{"<title>"}));
  EXPECT_TRUE(list->titleViewModel()->stackIsHorizontal());
  EXPECT_TRUE(list->titleViewModel()->needsReloadStackIsHorizontal(false));
  EXPECT_FALSE(list->titleViewModel()->needsReloadStackIsHorizontal(false));
}

TEST_F(LVMAgendaEditorTabletTest, TheToolbarShowsUndoAndCloseAndTheDefaultItemCannotBeDeleted) {
  auto document = open(writePackage({"Read"}));
  ASSERT_NE(document, nullptr);
  auto container = Container::make(document, false, false);
  auto bar = container->toolbar();
  EXPECT_EQ(toolbarIds(bar->leftItems()), (std::vector<std::string>{"close-item", "open-in-class-item"}));
  EXPECT_EQ(symbol(bar->leftItems()[0]), "chevron.left");
  EXPECT_EQ(toolbarIds(bar->rightItems()), (std::vector<std::string>{"share-item", "undo", "add-agenda-item",
                                                                       "delete-agenda-item", "select-item",
                                                                       "inspector-item"}));
  // Nothing done yet: undo is off.
  EXPECT_FALSE(toolbarItem(bar->rightItems(), "undo")->isEnabled());
  container->setCompactMode(Container::CompactMode::compact);
  EXPECT_EQ(toolbarIds(bar->rightItems()),
            (std::vector<std::string>{"add-agenda-item", "delete-agenda-item", "select-item", "inspector-item"}));
  container->setCompactMode(Container::CompactMode::normal);

  // An item in its default state alone is not deleted; it is once it has a title of its own.
  auto row = container->editorViewModel()->items()[0];
  row->setTitle("Untitled");
  row->saveData();
  ASSERT_TRUE(waitFor([&] { return document->agenda()->items()[0]->title() == "Untitled"; }));
  auto details = std::dynamic_pointer_cast<LVMInspectorDetailsViewModel>(row->inspectorDetailsViewModel());
  ASSERT_NE(details, nullptr);
  // The tablet's timer rows: "Timer" with its duration, "When Ends", "Auto
  // Advance"; "Timer" shows and hides the picker, reporting nothing.
  const auto rows = [&] { return details->sectionViewModels().at(0)->itemViewModels(); };
  ASSERT_EQ(rows().size(), 4u);
  auto overview = std::dynamic_pointer_cast<LVMStatusDetailViewModel>(rows()[1]);
  ASSERT_NE(overview, nullptr);
  EXPECT_EQ(overview->text(), "Timer");
  EXPECT_TRUE(overview->secondaryText().has_value());
  overview->select();
  ASSERT_EQ(rows().size(), 5u);
  EXPECT_NE(std::dynamic_pointer_cast<LVMAgendaTimerDurationViewModel>(rows()[2]), nullptr);
  overview->select();
  EXPECT_EQ(rows().size(), 4u);
  // Removing the timer puts the item in its default state (no title of its own, 60 s gone).
  auto header = std::dynamic_pointer_cast<LVMDetailSectionHeaderViewModel>(rows()[0]);
  header->rightButtonTapped();
  ASSERT_TRUE(waitFor([&] { return !document->agenda()->items()[0]->duration().realValue(); }));
  std::dynamic_pointer_cast<LVMStatusDetailViewModel>(details->sectionViewModels().at(0)->itemViewModels()[1])->select();
  ASSERT_TRUE(waitFor([&] { return document->agenda()->items()[0]->duration().realValue() == 60.0; }));
  bar->refresh();
  ASSERT_TRUE(container->editorViewModel()->items()[0]->hasDefaultState());
  EXPECT_FALSE(toolbarItem(bar->rightItems(), "delete-agenda-item")->isEnabled());

  // Undo is on after edits; a tap undoes the last one.
  auto undo = toolbarItem(bar->rightItems(), "undo");
  ASSERT_TRUE(undo->isEnabled());
  tap(undo);
  EXPECT_FALSE(document->agenda()->items()[0]->duration().realValue().has_value());
  // Nothing left to undo but something to redo: the tap shows the undo/redo
  // popover, and a second tap leaves it as it is.
  while (container->undoStack().canUndo()) container->undoChanges();
  bar->refresh();
  ASSERT_TRUE(undo->isEnabled());
  tap(undo);
  auto popover = container->undoRedoPopoverMenu();
  ASSERT_NE(popover, nullptr);
  tap(undo);
  tap(undo, true);
  EXPECT_EQ(container->undoRedoPopoverMenu(), popover);
}

TEST_F(LVMAgendaEditorTabletTest, AnOpenFilesPageFollowsEachUndoAndRedoOfItsActionsFiles) {
  std::vector<MXKAgendaAssetRef> assets;
  for (const char* name : {"one.pdf", "two.pdf"}) {
    const std::string path = PFHomeDirectory() + "/" + name;
    std::fclose(std::fopen(path.c_str(), "w"));
    assets.push_back(std::make_shared<MXKAgendaAsset>(MXKCrossPlatformBookmarkURL::initWithURL(PFURL::fileURLWithPath(path)).value()));
  }
  auto document = open(writePackage({"Read"}));
  ASSERT_NE(document, nullptr);
  const auto all = std::make_shared<MXKAgendaActionTargetGroupDescriptor>(1, "ALL", "");
  auto share = [&](std::vector<MXKAgendaAssetRef> files) {
    auto agenda = document->agenda()->mutableCopy();
    auto item = agenda->items()[0]->mutableItem();
    item->upsertAction(std::make_shared<MXKShareAgendaAction>("share", std::move(files), all));
    agenda->upsertItem(item);
    document->writeAgenda(agenda);
  };
  share(assets);
  auto container = Container::make(document, false, true);
  auto details = std::dynamic_pointer_cast<LVMInspectorDetailsViewModel>(container->inspectorViewModel()->detailsViewModel());
  ASSERT_NE(details, nullptr);
  details->actionViewModels().at(0)->actionShareFileViewModel()->select();
  ASSERT_FALSE(details->secondaryMenuViewModelStack().empty()) << "the tablet pushes the files page";
  const auto page = details->secondaryMenuViewModelStack().back();
  EXPECT_EQ(lvm_filesMenuNames(*page), (std::vector<std::string>{"one.pdf", "two.pdf"}));

  share({assets[1]});
  EXPECT_EQ(lvm_filesMenuNames(*page), (std::vector<std::string>{"two.pdf"}));
  container->undoChanges();
  EXPECT_EQ(lvm_filesMenuNames(*page), (std::vector<std::string>{"one.pdf", "two.pdf"})) << "undone";
  container->redoChanges();
  EXPECT_EQ(lvm_filesMenuNames(*page), (std::vector<std::string>{"two.pdf"})) << "redone";
}

}  // namespace
