// The home of a main window, driven as its view drives it, over the
// stand-in app and the real daemon: the sidebar's destinations, the staged
// modal, where agenda editors and classes open on each build, the menu bar
// and the window queries that find what a window shows.
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/agenda_editor/container/LVMAgendaEditorContainerViewModel.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixButtonViewModel.h"
#include "LessonaryViewModelKit/classes/mentorix/LVMMentorixViewModel.h"
#include "LessonaryViewModelKit/foundation/documents/LVMAgendaDocument.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMHomeSidebarViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/toolbar/LVMNewNavigationToolbarViewModel.h"
#include "LessonaryViewModelKit/live_agenda/support/LVMAgendaEditorSummoning.h"
#include "LessonaryViewModelKit/session/factory/LVMClassSessionViewModelFactory.h"
#include "LessonaryViewModelKit/shell/home/LVMHomeViewModel.h"
#include "LessonaryViewModelKit/shell/main_window/LVMWelcomeScreenViewModel.h"
#include "LessonaryViewModelKit/shell/menu/LVMConcreteSystemMenuViewModel.h"
#include "LessonaryViewModelKit/shell/tests/LVMShellTestSupport.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "MentorixKit/core/primitives/MXKNoOpImageCGImageContainer.h"
#include "app/LSAAgendaDocument.h"
#include "app/testing/LSAAgendaDocumentOpening.h"

namespace {

using Home = LVMHomeViewModel;

// Exercises a home by calling what its view, its class list and the menu would call, then reads
// its content, its staged and shown modals, and the app's windows. A modal is staged first and
// reaches modalContent once the home has been made visible, so most tests decide with setVisible
// when that happens. The platform switch chooses between the two builds: on the desktop, editors
// and classes open in windows of their own; on the tablet they are staged in the home.
class LVMHomeTest : public LVMShellAppTest {
 protected:
  void SetUp() override {
    LVMShellAppTest::SetUp();
    if (HasFatalFailure()) return;
    // The sidebar's choice is kept in the preferences, so it is cleared for every test; a new home
    // then starts on the classes. It has to follow the base set-up, which provides the whiteboard,
    // and is skipped if that failed.
    whiteboard()->preferences()->homeSidebarSelection()->setValue(std::nullopt);
  }
  // Gives null when the agenda could not be created, recognised by the empty path, so callers
  // assert on the document before using it.
  std::shared_ptr<LSALiveAgendaDocument> openAgenda(const std::string& name) {
    const PFURL url = createAgenda(name);
    return url.path().empty() ? nullptr : LSAOpenAgendaDocument(url);
  }
  // Reads what the home really presents. The pointer leads into the home's own value, so it is
  // good only until the modal changes; tests that need the object longer copy the view model out.
  template <class Case>
  static const Case* modalOf(const std::shared_ptr<Home>& home) {
    return std::get_if<Case>(&home->modalContent());
  }
  // Reads what the home has been asked to present, which may be ahead of modalOf: before the home
  // is first shown, a modal is found here and not there.
  template <class Case>
  static const Case* stagedOf(const std::shared_ptr<Home>& home) {
    return std::get_if<Case>(&home->stagedModalContent());
  }
  // Expects a window that is not null. A window without a kind, or with another kind than an
  // agenda editor, gives null.
  static std::shared_ptr<LVMAgendaEditorContainerViewModel> editorIn(const std::shared_ptr<LSAWindow>& window) {
    auto kind = window->kind();
    auto* editor = kind ? std::get_if<LVMWindowKind::AgendaEditor>(&kind->value) : nullptr;
    return editor ? editor->viewModel : nullptr;
  }
};

TEST_F(LVMHomeTest, TheSidebarChoosesTheMainAreaAndTheMenuFollowsOnlyWhileTheHomeIsShown) {
  auto home = Home::make();
  auto& menu = *LVMConcreteSystemMenuViewModel::shared();
  // Counts from the subscription on, so the value checked below covers both making the home
  // visible and choosing the agendas: one rebuild for the two together.
  int rebuilds = 0;
  auto rebuilding = menu.subscribeToRebuildEventsWithSinkBlock([&] { ++rebuilds; });
  ASSERT_TRUE(std::holds_alternative<Home::Courses>(home->content()));
  EXPECT_EQ(std::get<Home::Courses>(home->content()).view, home->classesViewModel());
  EXPECT_TRUE(home->isNavigationBarHidden());
  EXPECT_FALSE(home->prefersLargeTitles());

  // Not visible: no target and no check marks.
  EXPECT_EQ(home->targetForSystemMenuAction(LVMSystemMenuAction::viewAgendas), nullptr);
  EXPECT_FALSE(menu.viewClassesKeyCommand()->isCheckmarked());
  home->setVisible(true);
  EXPECT_TRUE(menu.viewClassesKeyCommand()->isCheckmarked());
  auto target = home->targetForSystemMenuAction(LVMSystemMenuAction::viewAgendas);
  // The menu asks for a target first and then sends the action to it. The home answers with
  // itself, so performing the action on the target has to change this home's content.
  ASSERT_EQ(target, home);
  target->performSystemMenuAction(LVMSystemMenuAction::viewAgendas);
  ASSERT_TRUE(std::holds_alternative<Home::Agendas>(home->content()));
  EXPECT_EQ(std::get<Home::Agendas>(home->content()).viewModel, home->agendaBrowser());
  EXPECT_EQ(rebuilds, 1);
  EXPECT_TRUE(menu.viewAgendasKeyCommand()->isCheckmarked());
  EXPECT_FALSE(menu.viewClassesKeyCommand()->isCheckmarked());
  EXPECT_EQ(home->targetForSystemMenuAction(LVMSystemMenuAction::showTeacherInfo), nullptr)
      << "the desktop's Teacher Info is not the home's";
  // An action the home does not handle gets no target, even while the home is visible.
  EXPECT_EQ(home->targetForSystemMenuAction("lock"), nullptr);

  // Presenting something counts like being hidden as far as the menu goes: no target and no check
  // mark, although the home is still visible and the agendas are still chosen.
  home->setPresenting(true);
  EXPECT_EQ(home->targetForSystemMenuAction(LVMSystemMenuAction::viewClasses), nullptr);
  EXPECT_FALSE(menu.viewAgendasKeyCommand()->isCheckmarked());

  home->setSavedSidebarWidth(240);
  EXPECT_EQ(home->savedSidebarWidth(), 240);
  app->platform()->setTablet(true);
  // Ending the presentation is needed before the next check, as a presenting home offers no target
  // for any action tried here. With that out of the way, the answer for Teacher Info differs from
  // the earlier one only because of the platform.
  home->setPresenting(false);
  EXPECT_EQ(home->targetForSystemMenuAction(LVMSystemMenuAction::showTeacherInfo), home);
}

TEST_F(LVMHomeTest, WithAgendasSwitchedOffTheHomeShowsTheClassesWhateverIsChosen) {
  // The setting is in place only while the home is being made and is cleared on the line after.
  // That viewAgendas still leaves the classes showing proves the home decides once, when it is
  // made.
  setDefault("MXKAgendasEnabled", PFValue(false));
  auto home = Home::make();
  setDefault("MXKAgendasEnabled", PFValue());
  ASSERT_TRUE(std::holds_alternative<Home::Courses>(home->content()));
  home->viewAgendas();
  EXPECT_TRUE(std::holds_alternative<Home::Courses>(home->content()));
}

TEST_F(LVMHomeTest, TheTeacherProfileWaitsForTheHomeToBeShownAndNothingElseDisplacesIt) {
  auto home = Home::make();
  // Staged while the home has not been shown. Were it presented straight away, modalContent would
  // no longer be empty two lines below.
  home->showTeacherInfo();
  ASSERT_NE(stagedOf<Home::MentorixEditorModal>(home), nullptr);
  EXPECT_NE(modalOf<Home::NoModalContent>(home), nullptr) << "not before the home was visible";
  home->setVisible(true);
  ASSERT_NE(modalOf<Home::MentorixEditorModal>(home), nullptr);
  auto editor = modalOf<Home::MentorixEditorModal>(home)->view;
  // Hiding the home leaves the editor staged. The next request therefore finds the place taken,
  // and has to be refused with a log entry instead of replacing an editor that may hold changes.
  home->setVisible(false);

  {
    PFLogCapture capture(PFLogLevel::Error);
    home->showTeacherInfo();
    EXPECT_TRUE(capture.contains("Not displaying mentorix editor because stagedModalContent is already being "
                                 "displayed: mentorixEditor"));
  }
  EXPECT_EQ(stagedOf<Home::MentorixEditorModal>(home)->view, editor);

  // Another editor finishing changes nothing; this one's finish clears it.
  LVMMentorixEditorViewModel other(whiteboard()->mentorixViewModel());
  // The home compares the editor that finished with the one it has staged. Without that
  // comparison, a finish from an unrelated editor would close the teacher's open profile.
  home->mentorixEditorViewModelDidFinish(other);
  EXPECT_NE(stagedOf<Home::MentorixEditorModal>(home), nullptr);
  // The home is hidden at this point, yet the modal still clears: being shown once is enough for
  // staged changes to pass through to modalContent.
  editor->discardChangesAndFinish();
  EXPECT_NE(modalOf<Home::NoModalContent>(home), nullptr) << "the flow goes on after the home was hidden";
}

// The home bound as its view binds to it: the main area publishes once per
// destination chosen, and the staged modal reaches "modalContent" only once
// the home has been shown, then with every change.
TEST_F(LVMHomeTest, TheHomePublishesItsAreaAndItsModalOncePerChange) {
  auto home = Home::make();
  // Only the index of the case is compared, here and for the modal, so a new object within the
  // same case would not count as a change of value.
  const auto content = [](const Home::Content& value) { return PFValue(static_cast<std::int64_t>(value.index())); };
  const auto modal = [](const Home::ModalContent& value) { return PFValue(static_cast<std::int64_t>(value.index())); };
  // The rows depend on their order. Staging the profile publishes nothing because the home has not
  // been shown; showing it then publishes the visibility and the waiting modal together. Hiding
  // publishes the visibility alone, and the dismissal still publishes although the home is hidden
  // by then.
  const auto figures = lvmCheckPublishedValues({
      "LVMHomeViewModel",
      {
          lvmPublished("isVisible", [=] { return home->isVisiblePublisher(); }, [=] { return home->isVisible(); }),
          lvmPublished("content", [=] { return home->contentPublisher(); }, [=] { return home->content(); }, content),
          lvmPublished("modalContent", [=] { return home->modalContentPublisher(); },
                       [=] { return home->modalContent(); }, modal),
      },
      {
          {"the teacher opens the agendas", [&] { home->viewAgendas(); }, {"content"}},
          {"the teacher goes back to the classes", [&] { home->viewClasses(); }, {"content"}},
          {"the teacher profile is staged while the home is not shown", [&] { home->showTeacherInfo(); }, {}},
          {"the home is shown", [&] { home->setVisible(true); }, {"isVisible", "modalContent"}},
          {"the home is hidden", [&] { home->setVisible(false); }, {"isVisible"}},
          {"the teacher dismisses the profile", [&] { home->dismissModalContent(); }, {"modalContent"}},
      },
  });
  EXPECT_NE(modalOf<Home::NoModalContent>(home), nullptr);
  RecordProperty("publishedValues", static_cast<int>(figures));
}

// The tablet's sidebar bound as its view binds to it: the chosen item, and
// the five values of its toolbar, whose teacher item shows the teacher's
// photo as the daemon's record carries it. Each choice publishes the
// selection once, also a choice of the chosen item; each new icon of the
// teacher button refreshes the toolbar once; nothing else touches either.
// A suite of its own: whether the sidebar shows the teacher button is
// worked out once per suite, by the first sidebar made in it.
class LVMHomeOnTabletTest : public LVMHomeTest {
 protected:
  void SetUp() override {
    LVMHomeTest::SetUp();
    if (HasFatalFailure()) return;
    // Has to come after the base set-up, which makes the app, and before the test makes its home,
    // whose sidebar is the first of the suite and settles whether the teacher button is shown.
    app->platform()->setTablet(true);
  }
};

TEST_F(LVMHomeOnTabletTest, TheSidebarAndItsToolbarPublishTheChoiceAndTheTeachersPhoto) {
  auto catalog = daemon->courseCatalogController();
  // Uses the identifier the daemon already has for the teacher, so that storing the record updates
  // that teacher. The fixed name is used only when the daemon has none.
  auto record = std::make_shared<MXKStudent>(catalog->mentorixIdentifier().value_or("teacher"));
  record->setDisplayName(std::string("Grace Hopper"));
  record->setModifiable(true);
  catalog->upsertMentorix(record);
  const auto mentorix = whiteboard()->mentorixViewModel();
  const auto button = whiteboard()->mentorixButtonViewModel();
  // The name arriving shows that the record has travelled from the daemon to the view model. The
  // loop is then drained so that no late refresh from this set-up is counted in the first rows of
  // the table.
  ASSERT_TRUE(waitWhileNotifying([&] { return mentorix->mentorixName() == "Grace Hopper"; }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());

  auto home = Home::make();
  const auto sidebar = home->sidebarViewModel();
  const auto toolbar = sidebar->toolbarViewModel();
  // The teacher button is the only item on the right. The teacherIcon helper below relies on this
  // and gives null for any other number of items.
  ASSERT_EQ(toolbar->rightItems().size(), 1u);
  using Toolbar = LVMNewNavigationToolbarViewModel;
  // An item as a toolbar view draws it: its identifier, and the image of an
  // icon item (items compare by identifier and kind alone).
  const auto drawn = [](const Toolbar::ItemRef& item) {
    // The toolbar may have no back or search item; a null item becomes an empty value and can be
    // compared like the others.
    if (!item) return PFValue();
    PFValue::Array shown{PFValue(item->id())};
    // The image is added because two items with the same identifier and kind compare equal, so a
    // changed photo would otherwise go unseen. Items with another kind of icon are described by
    // their identifier alone.
    if (const auto* icon = std::get_if<Toolbar::Item::IconKind>(&item->kind().value))
      if (const auto* image = std::get_if<Toolbar::Item::CustomIcon>(&icon->icon)) shown.push_back(lvm_observableValue(image->image));
    return PFValue(std::move(shown));
  };
  const auto drawnItems = [drawn](const Toolbar::Items& items) {
    PFValue::Array shown;
    for (const auto& item : items) shown.push_back(drawn(item));
    return PFValue(std::move(shown));
  };
  // Looks the items up afresh at each call, since a refresh of the toolbar can replace them.
  // Expects the single item to have a custom icon; std::get throws on any other.
  const auto teacherIcon = [=] {
    const auto& items = toolbar->rightItems();
    const auto* icon = items.size() == 1 ? std::get_if<Toolbar::Item::IconKind>(&items[0]->kind().value) : nullptr;
    return icon ? std::get<Toolbar::Item::CustomIcon>(icon->icon).image : nullptr;
  };
  // Changes a copy of the record and stores that in the catalog, so the new photo reaches the view
  // model by way of the daemon and not through an object the two already share. Passing no data
  // and no identifier removes the photo.
  const auto storePhoto = [&](std::optional<PFData> png, std::optional<std::string> identifier) {
    auto changed = mentorix->mentorix()->copy();
    changed->setImageData(std::move(png));
    changed->setImageIdentifier(std::move(identifier));
    catalog->upsertMentorix(changed);
  };
  // Declared outside the table because one row fills it and a check after the table compares it
  // with the default symbol.
  std::shared_ptr<MXKImage> avatar;
  const auto png = MXKImages::imageWithCGImage(MXKNoOpImageCGImageContainer::createCGImageWithSize({40, 40}))
                       ->PNGRepresentation();
  // The toolbar refreshes as a unit: a new photo changes only the picture of the right item, yet
  // all five toolbar values publish. The selection publishes on each choice, so picking the
  // agendas twice in a row is expected to publish twice.
  const auto figures = lvmCheckPublishedValues({
      "LVMHomeSidebarViewModel",
      {
          lvmPublished("selectedItemID", [=] { return sidebar->selectedItemIDPublisher(); },
                       [=] { return sidebar->selectedItemID(); }),
          lvmPublished("toolbar.title", [=] { return toolbar->titlePublisher(); }, [=] { return toolbar->title(); }),
          lvmPublished("toolbar.backButtonItem", [=] { return toolbar->backButtonItemPublisher(); },
                       [=] { return toolbar->backButtonItem(); }, drawn),
          lvmPublished("toolbar.searchItem", [=] { return toolbar->searchItemPublisher(); },
                       [=] { return toolbar->searchItem(); }, drawn),
          lvmPublished("toolbar.leftItems", [=] { return toolbar->leftItemsPublisher(); },
                       [=] { return toolbar->leftItems(); }, drawnItems),
          lvmPublished("toolbar.rightItems", [=] { return toolbar->rightItemsPublisher(); },
                       [=] { return toolbar->rightItems(); }, drawnItems),
      },
      {
          {"the teacher picks the agendas", [&] { home->viewAgendas(); }, {"selectedItemID"}},
          {"the teacher picks the agendas again", [&] { home->viewAgendas(); }, {"selectedItemID"}},
          {"the daemon's record of the teacher gets a photo",
           [&] {
             storePhoto(png, std::string("photo-1"));
             // The wait and the drain keep the whole effect of the photo inside this row. Anything
             // published later would fall into the next row, which expects nothing.
             ASSERT_TRUE(waitWhileNotifying([&] { return !button->isDisplayingDefaultIcon(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
             avatar = teacherIcon();
             EXPECT_EQ(avatar, button->icon()) << "the teacher item shows the avatar";
           },
           {"toolbar.title", "toolbar.backButtonItem", "toolbar.searchItem", "toolbar.leftItems",
            "toolbar.rightItems"}},
          {"the teacher presses the teacher item",
           [&] {
             const auto& kind = std::get<Toolbar::Item::IconKind>(toolbar->rightItems()[0]->kind().value);
             // Calls the item's own handler, as a press would. It publishes neither the selection
             // nor the toolbar; its effect, the staged profile, is checked after the table.
             std::get<Toolbar::Item::Interaction::Selection>(kind.interaction.primary.value).handler();
           },
           {}},
          {"the photo is deleted from the daemon's record",
           [&] {
             storePhoto(std::nullopt, std::nullopt);
             ASSERT_TRUE(waitWhileNotifying([&] { return button->isDisplayingDefaultIcon(); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"toolbar.title", "toolbar.backButtonItem", "toolbar.searchItem", "toolbar.leftItems",
            "toolbar.rightItems"}},
      },
  });
  EXPECT_EQ(sidebar->selectedItemID(), LVMHomeSidebarItemID::agendas);
  // Without a photo the button and its item show the default symbol, drawn.
  ASSERT_NE(button->icon(), nullptr);
  EXPECT_TRUE(button->isDisplayingDefaultIcon());
  // Compares the image objects: the item must carry the very image the button has now, and not the
  // avatar remembered from the earlier row.
  EXPECT_EQ(teacherIcon(), button->icon());
  EXPECT_NE(teacherIcon(), avatar);
  EXPECT_NE(teacherIcon()->size(), MXKImages::emptyImage()->size()) << "the symbol is a picture";
  EXPECT_NE(stagedOf<Home::MentorixEditorModal>(home), nullptr) << "the teacher item asked for the profile";
  RecordProperty("publishedValues", static_cast<int>(figures));
}

TEST_F(LVMHomeTest, OnTheDesktopAnAgendaOpensInAWindowOfItsOwnOnceAndIsFocusedAfterwards) {
  auto document = openAgenda("Desk");
  ASSERT_NE(document, nullptr);
  auto home = Home::make(document);
  // Drained first so that an editor opened late would be seen. The document given to the home only
  // waits until the home is first shown.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(windows().empty()) << "a home never shown opens nothing";

  home->setVisible(true);
  ASSERT_EQ(windows().size(), 1u);
  auto editorWindow = windows()[0];
  auto editor = editorIn(editorWindow);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->agendaDocument(), document);
  EXPECT_TRUE(std::holds_alternative<Home::Agendas>(home->content())) << "the library is shown first";
  EXPECT_EQ(stagedOf<Home::AgendaEditorModal>(home), nullptr) << "nothing staged in this window";
  // Hiding and showing again must not open the document a second time, so the home has to use it
  // up the first time it is shown.
  home->setVisible(false);
  home->setVisible(true);
  EXPECT_EQ(windows().size(), 1u) << "once";

  // The agenda open elsewhere is brought forward instead.
  auto other = openWindow([&] { root()->openNewMainWindow(); });
  // The new main window has pushed the editor's window to the background. Without that, the check
  // that it comes forward again would hold even if nothing had happened.
  ASSERT_EQ(editorWindow->state(), LVMWindowState::backgrounded);
  PFLogCapture capture;
  home->openAgendaEditorFor(document, true);
  EXPECT_TRUE(capture.contains("Attempting to open existing agenda, focusing instead."));
  // Still two windows, the editor and the other main window: the request ended in focusing, not in
  // another editor.
  EXPECT_EQ(windows().size(), 2u);
  EXPECT_EQ(editorWindow->state(), LVMWindowState::foregrounded);
  EXPECT_EQ(other->state(), LVMWindowState::backgrounded);
}

TEST_F(LVMHomeTest, OnTheTabletAnAgendaIsPresentedInTheHomeAndFoundThere) {
  app->platform()->setTablet(true);
  auto document = openAgenda("Slate");
  ASSERT_NE(document, nullptr);
  // On the tablet this opens a main window whose home keeps the document for later, and not an
  // editor window as on the desktop.
  auto window = openWindow([&] { root()->openNewAgendaEditor(document); });
  ASSERT_NE(window, nullptr);
  // Reports a success to the root directly, with no pump run. That is enough to move the window on
  // from its empty content.
  root()->configurationPipelinePumpedSuccessfully(*root()->configurationPipeline());
  auto main = mainOf(window);
  ASSERT_NE(main, nullptr);
  // No launch is recorded here, so the success leads to the welcome screen. lvm_homeViewModel
  // finds a home only while the window shows it, which makes Continue a necessary step.
  main->welcomeScreenViewModel()->continueButton()->select();
  auto home = lvm_homeViewModel(*window);
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(lvm_firstAgendaEditorMatching(*app->windows(), document), nullptr) << "not yet presented";
  // Only a presented editor counts for the query. The document has been waiting in the home since
  // the window opened, yet the lookup above found nothing and the one below finds this window.
  home->setVisible(true);
  ASSERT_NE(modalOf<Home::AgendaEditorModal>(home), nullptr);
  EXPECT_EQ(modalOf<Home::AgendaEditorModal>(home)->viewModel->agendaDocument(), document);
  EXPECT_EQ(windows().size(), 1u);
  EXPECT_EQ(lvm_firstAgendaEditorMatching(*app->windows(), document), window);

  // Edit from the running agenda (its item sheet, its sidebar panel) while
  // this home edits the document: the window comes forward, and no second
  // editor opens on the file.
  app->windows()->openWindowForBehavior(nullptr, LVMWindowOpenBehavior::default_);
  ASSERT_EQ(windows().size(), 2u);
  ASSERT_EQ(window->state(), LVMWindowState::backgrounded);
  lvm_summonAgendaEditor(document);
  EXPECT_EQ(windows().size(), 2u);
  EXPECT_EQ(window->state(), LVMWindowState::foregrounded);
  // Zero shows that summoning stopped at the window that already edits the document. The count
  // becomes 1 only after the modal is dismissed and no editor is left to bring forward.
  EXPECT_EQ(document->handedToClassSessionCount(), 0);

  home->dismissModalContent();
  EXPECT_NE(modalOf<Home::NoModalContent>(home), nullptr);
  // Nobody edits it now: the document is handed over to a new editor.
  lvm_summonAgendaEditor(document);
  EXPECT_EQ(document->handedToClassSessionCount(), 1);
}

TEST_F(LVMHomeTest, AClassChosenInTheListOpensAWindowOnTheDesktopAndIsPresentedOnTheTablet) {
  enrollClass({.folder = "shell-home", .courseName = "Chemistry"});
  auto factory = whiteboard()->classSessionViewModelFactory();
  auto home = Home::make();
  auto desk = factory->makeClassSessionViewModelFor(courseIdentifier);
  // The platform is read when the class is chosen, not when the home is made: this same home opens
  // a window here and stages the next class after the switch to the tablet.
  home->classesViewModelWantsTransitionToClassSessionViewModel(*home->classesViewModel(), desk);
  ASSERT_EQ(windows().size(), 1u);
  auto kind = windows()[0]->kind();
  ASSERT_TRUE(kind && std::holds_alternative<LVMWindowKind::ClassSession>(kind->value));
  EXPECT_EQ(std::get<LVMWindowKind::ClassSession>(kind->value).viewModel, desk);
  // Closed so that the list is empty again; the tablet part below can then show that choosing a
  // class opened no window.
  windows()[0]->close();

  app->platform()->setTablet(true);
  auto slate = factory->makeClassSessionViewModelFor(courseIdentifier);
  home->classesViewModelWantsTransitionToClassSessionViewModel(*home->classesViewModel(), slate);
  EXPECT_TRUE(windows().empty());
  ASSERT_NE(stagedOf<Home::ClassSessionModal>(home), nullptr);
  EXPECT_EQ(stagedOf<Home::ClassSessionModal>(home)->viewModel, slate);
  // By staging the session the home also becomes its lifecycle delegate, which is how a session's
  // wish to be dismissed finds its way back to the home.
  EXPECT_EQ(slate->lifecycleDelegate(), home);
  // Any session asking to go clears the staged one.
  home->classSessionViewModelWantsDismissal(desk);
  EXPECT_NE(stagedOf<Home::NoModalContent>(home), nullptr);
  slate->userClosedClassScene();
}

TEST_F(LVMHomeTest, AnAgendaHandedToTheAppOpensFromTheWindowThatAskedOrAroundANewHome) {
  const PFURL handed = createAgenda("Handed");
  // With the launch recorded, the reported success shows the home at once and the query below
  // finds it without a press of Continue.
  setDefault(MXKLessonaryHasLaunchedBeforeKey, PFValue(true));
  auto window = openWindow([&] { root()->openNewMainWindow(); });
  root()->configurationPipelinePumpedSuccessfully(*root()->configurationPipeline());
  auto home = lvm_homeViewModel(*window);
  ASSERT_NE(home, nullptr);
  // The window that asks must have a visible home that shows the library; both calls are needed to
  // bring it there before the agenda is handed over.
  home->viewAgendas();
  home->setVisible(true);

  // A window whose home shows the library opens it (on the desktop, in a window of its own).
  LVMDocumentImporter::Context context;
  // Opening in place keeps the file where it is, so the editor's document must have the same path
  // as the file handed in. The context is used again below with only its sender changed.
  context.openInPlace = true;
  context.sender = window;
  root()->importAgendaAt(handed, context);
  ASSERT_TRUE(waitFor([&] { return windows().size() == 2; }));
  ASSERT_NE(editorIn(windows()[1]), nullptr);
  EXPECT_EQ(editorIn(windows()[1])->agendaDocument()->fileURL().path(), handed.path());

  // A window that shows nothing yet gets a main window around a home for the document.
  setRootConfiguresWindows(false);
  // The root would normally give a restored window a main window of its own. Its set-up is off for
  // this one call, which leaves the window without content, and is on again before the import
  // needs it.
  auto bare = app->windows()->restoreWindow("bare");
  setRootConfiguresWindows(true);
  const PFURL other = createAgenda("Bare");
  context.sender = bare;
  root()->importAgendaAt(other, context);
  ASSERT_TRUE(waitFor([&] { return lvm_homeViewModel(*bare) != nullptr; }));
  // The new home holds the document but opens nothing before it is shown, so the test shows it the
  // way a view would.
  lvm_homeViewModel(*bare)->setVisible(true);
  // In order: the first main window, its editor, the bare window and the editor opened from it.
  // That is why the new editor is read at index 3.
  ASSERT_EQ(windows().size(), 4u);
  ASSERT_NE(editorIn(windows()[3]), nullptr);
  EXPECT_EQ(editorIn(windows()[3])->agendaDocument()->fileURL().path(), other.path());
}

TEST_F(LVMHomeTest, WindowQueriesLookInsideTheKindsInWindowOrder) {
  // Keeps the root from filling restored windows, so each has exactly the kind set here, or none,
  // and the queries can be checked for both.
  setRootConfiguresWindows(false);
  auto unconfigured = app->windows()->restoreWindow("plain");
  auto welcome = app->windows()->restoreWindow("welcome");
  // A window showing the welcome screen has a main window but no home.
  auto main = LVMMainWindowViewModel::make(Home::make());
  // With no launch recorded, a success puts the welcome screen up. The main view model has a home
  // inside it, but the home query must answer null because the window is not showing it.
  main->applicationDidConfigure();
  welcome->setKind(LVMWindowKind{LVMWindowKind::Main{main}});
  EXPECT_EQ(lvm_mainWindowViewModel(*welcome), main);
  EXPECT_EQ(lvm_homeViewModel(*welcome), nullptr);
  EXPECT_EQ(lvm_mainWindowViewModel(*unconfigured), nullptr);
  EXPECT_EQ(lvm_agendaWindowViewModel(*welcome), nullptr);
  EXPECT_EQ(lvm_firstAgendaDetailWindow(*app->windows()), nullptr);

  // Students' screens: the same member in a course of the same identifier.
  auto member = MXKClassMember::initWithStudentIdentifier("s1");
  // One school identifier is shared by all three courses, so only the number decides. The window's
  // course has 2: a separate object with 2 matches although its name is "r" and not "q", while one
  // with 3 does not.
  const PFUUID school = PFUUID::UUID();
  auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(school, 2), "q");
  auto screen = app->windows()->restoreWindow("screen");
  screen->setKind(LVMWindowKind{LVMWindowKind::ClassMemberScreen{member, course, nullptr}});
  EXPECT_EQ(lvm_firstScreenWindow(*app->windows(), *member, MXKCourse(std::make_shared<FWFControlGroupIdentifier>(school, 2), "r")),
            screen);
  EXPECT_EQ(lvm_firstScreenWindow(*app->windows(), *member, MXKCourse(std::make_shared<FWFControlGroupIdentifier>(school, 3), "r")),
            nullptr);
  // The course is matched by identifier, the member by object. A second member made from the same
  // student identifier is therefore not found, and callers have to pass the member object the
  // window was opened with.
  EXPECT_EQ(lvm_firstScreenWindow(*app->windows(), *MXKClassMember::initWithStudentIdentifier("s1"), *course), nullptr)
      << "another member object";

  // Only the foreground counts; closed windows have left the list.
  welcome->moveToState(LVMWindowState::backgrounded);
  // The three windows now cover a background, an unknown and a foreground state. An unknown state
  // must not be taken for the foreground, so the list holds the student's screen alone.
  unconfigured->moveToState(LVMWindowState::unknown);
  EXPECT_EQ(lvm_foregroundWindows(*app->windows()), (std::vector<std::shared_ptr<LVMWindow>>{screen}));
}

}  // namespace
