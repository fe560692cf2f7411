// The agenda browser as the app's library screen drives it, against the real
// daemon's agenda store: the first delta, create, the name-taken fallback,
// search, sort and the stored choices, rename, open, duplicate, share,
// delete and its failure in a read-only library.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentBrowserViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMShareActivityViewModel.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaLibraryTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMPublishedValuesCheck.h"
#include "LessonaryViewModelKit/foundation/tests/LVMUIKitTestSupport.h"
#include "LessonaryViewModelKit/foundation/uikit/controls/LVMSearchBarViewModel.h"
#include "MentorixKit/agenda_model/MXKAgendaDescriptorsDelta.h"
#include "MentorixKit/testing/MXKDaemonTestConfiguration.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {

// Runs the agenda browser against the real daemon and its agenda store, with the test daemon
// configured once by this constant's initialiser as the program starts. A test makes agendas,
// waits until the observer's deltas have listed them, then acts through the browser, its
// collection, menus and alerts. Results come back along separate paths: titles through deltas,
// opened documents through the selections, failures as alerts. They arrive asynchronously, so
// tests wait for a result and drain the main loop before asserting that nothing more came. The
// last test binds each value the screen shows and checks which ones every action changes.
[[maybe_unused]] const bool kAgendaBrowserDaemonConfigured = mxk_configureTestDaemon();

using Mode = LVMAgendaBrowserViewModel::Mode;
// The create row is an entry of the collection like the agendas: it appears in titles() as "Create
// Agenda" and is counted in sortedIdentifiers(), so a library grid with two agendas has three
// identifiers.
constexpr const char* kCreateRow = LVMAgendaCollection::createItemIdentifier;

TEST_F(LVMAgendaBrowserTest, TheFirstDeltaOfAFreshLibraryIsEmptyAndShowsOnlyTheCreateRowOfTheEditableGrid) {
  std::vector<std::shared_ptr<const MXKAgendaDescriptorsDelta>> deltas;
  auto observer = std::make_shared<LVMAgendaDescriptorsObserver>(
      whiteboard()->daemonProxy(),
      [&](const std::shared_ptr<const MXKAgendaDescriptorsDelta>& delta) { deltas.push_back(delta); });
  observer->beginObserving();
  observer->beginObserving();  // one request while one runs
  ASSERT_TRUE(waitFor([&] { return !deltas.empty(); }));
  // The daemon sends a first delta even when there is nothing to list. The browser depends on it:
  // it shows no row, not even the create row, until that delta has arrived.
  EXPECT_TRUE(deltas.front()->isEmpty());
  observer->cancel();
  // A second cancel must be harmless and leave the observer cancelled.
  observer->cancel();
  EXPECT_TRUE(observer->isCancelled());

  auto library = makeBrowser();
  auto picker = makeBrowser(Mode::popUp);
  EXPECT_TRUE(library->collection()->sortedIdentifiers().empty()) << "nothing shows before the first delta";
  ASSERT_TRUE(waitForTitles(*library, {"Create Agenda"}));
  EXPECT_FALSE(library->collection()->hasItems());
  EXPECT_FALSE(picker->allowsEditing());
  picker->viewWillAppear();
  EXPECT_TRUE(picker->collection()->sortedIdentifiers().empty()) << "the picker has no create row";
}

TEST_F(LVMAgendaBrowserTest, CreatingSendsTheSanitisedNameAndOpensTheNewAgendaAsNew) {
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda"}));
  // Opening the create row makes nothing yet; it puts up the prompt for a name, and the request
  // follows once that is answered.
  browser->openItemWith(kCreateRow);
  auto prompt = promptOf(alertOf(*browser));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(alertOf(*browser)->title(), "File Name");
  EXPECT_EQ(prompt->initialText, "Untitled");
  EXPECT_EQ(prompt->placeholderText, "Enter a file name");
  EXPECT_TRUE(prompt->isInitialTextSelected);
  // A name of nothing but white space cannot be confirmed.
  EXPECT_FALSE(prompt->textValidationHandler("  \n "));
  // Each refused character becomes a hyphen and the spaces stay: the comma, the ampersand and the
  // question mark of "a, b & c?" give "a- b - c-".
  EXPECT_EQ(prompt->textEditingSanitizationHandler(std::string("a, b & c?")), "a- b - c-");
  EXPECT_EQ(prompt->textEditingSanitizationHandler(std::nullopt), "") << "the teacher can clear the field";
  EXPECT_EQ(prompt->textEditingSanitizationHandler(std::string("")), "");
  // A line break is dropped instead of replaced, so the two words join.
  EXPECT_EQ(prompt->textEditingSanitizationHandler(std::string("two\nlines")), "twolines");

  // The slash and the colon both become hyphens, so "Week/1:" is stored as "Week-1-".
  type(alertOf(*browser), "Week/1:");
  EXPECT_TRUE(showsNothing(*browser));
  ASSERT_TRUE(waitFor([&] { return !selections.empty(); }));
  ASSERT_NE(selections.front().document, nullptr);
  EXPECT_TRUE(selections.front().isNew);
  EXPECT_EQ(selections.front().document->fileURL().lastPathComponent(), "Week-1-.lessonagenda");
  EXPECT_TRUE(std::filesystem::is_directory(localFolder() + "/Week-1-.lessonagenda"));
  // The new agenda is tracked while the daemon makes it; once it has opened, the tracking must be
  // over, or a later event could still count as awaited.
  EXPECT_EQ(browser->collection()->trackedItemID(), std::nullopt);
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Week-1-"})) << "the addition delta lists it";
  // The delta that lists the new agenda must not open it a second time.
  EXPECT_EQ(selections.size(), 1u);
}

TEST_F(LVMAgendaBrowserTest, ASecondCreateOfATakenNameShowsTheNameTakenAlertThenAnUntitledPrompt) {
  // The agenda already carries the sanitised name, so the clash appears only after "Week/1:" has
  // been turned into "Week-1-".
  createAgenda("Week-1-");
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Week-1-"}));
  browser->openItemWith(kCreateRow);
  type(alertOf(*browser), "Week/1:");
  // The name prompt is gone once it is answered, so the next alert is the daemon's refusal.
  ASSERT_TRUE(waitFor([&] { return alertOf(*browser) != nullptr; }));
  auto taken = alertOf(*browser);
  EXPECT_EQ(taken->title(), "The name “Week-1-” is already taken. Please choose a different name.");
  auto* acknowledge = std::get_if<LVMNewAlertViewModel::Acknowledge>(&taken->kind());
  ASSERT_NE(acknowledge, nullptr);
  EXPECT_EQ(acknowledge->button.title(), "OK");
  // The acknowledgement leads straight back to a name prompt, so the teacher can try again without
  // opening the create row once more.
  acknowledge->button.select();
  auto again = promptOf(alertOf(*browser));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->initialText, "Untitled") << "not the taken name";
  EXPECT_TRUE(selections.empty());
  EXPECT_EQ(titles(*browser), (std::vector<std::string>{"Create Agenda", "Week-1-"}));
}

TEST_F(LVMAgendaBrowserTest, OfTwoCreatesInARowOnlyTheLaterOpensAndOpeningTheSelectionSkipsTheCreateRow) {
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda"}));
  // The second create is sent without waiting for the first, so by the time "One" is made the
  // browser is already tracking "Two".
  for (const char* name : {"One", "Two"}) {
    browser->openItemWith(kCreateRow);
    type(alertOf(*browser), name);
  }
  // Three identifiers are the create row, "One" and "Two". Waiting for both and then draining the
  // main loop gives a selection for "One" its chance to arrive before the count is checked.
  ASSERT_TRUE(waitFor([&] { return browser->collection()->sortedIdentifiers().size() == 3; }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_EQ(selections.size(), 1u) << "the teacher moved on from the first";
  EXPECT_TRUE(selections.front().isNew);
  EXPECT_EQ(selections.front().document->fileURL().lastPathComponent(), "Two.lessonagenda");

  selections.clear();
  // Two of the four identifiers stand for no agenda that can be opened, the create row and one the
  // collection does not know; both are passed over without stopping the others.
  browser->collection()->setSelectedDescriptorIdentifiers(
      {kCreateRow, identifierNamed(*browser, "One"), identifierNamed(*browser, "Two"), "AgendaDocument-404"});
  browser->openSelectedItems();
  std::vector<std::string> opened;
  for (const auto& selection : selections) {
    EXPECT_FALSE(selection.isNew);
    opened.push_back(selection.document->fileURL().lastPathComponent());
  }
  // The order in which selected agendas open is not part of what is checked, so the names are
  // sorted first.
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<std::string>{"One.lessonagenda", "Two.lessonagenda"}));
}

TEST_F(LVMAgendaBrowserTest, SearchAndSortFollowTheTeacherAndANewCollectionRestoresSortAndViewMode) {
  for (const char* name : {"Royal", "Data", "atlas", "Algebra"}) createAgenda(name);
  auto browser = makeBrowser();
  ASSERT_TRUE(waitFor([&] { return browser->collection()->sortedIdentifiers().size() == 5; }));

  // With "a", Data and Royal drop out although they contain the letter, since one character is
  // matched against the start of the name. With "al", Royal matches in its middle, while atlas has
  // a "t" between the letters. The create row is hidden while a search is active and returns when
  // it is cleared.
  struct Case {
    std::optional<std::string> typed;
    std::vector<std::string> shown;
  } cases[] = {
      {"a", {"Algebra", "atlas"}},                                // one ASCII character: the first letter
      {"al", {"Algebra", "Royal"}},                               // more: containment, any case
      {" \n ", {"Create Agenda", "Algebra", "atlas", "Data", "Royal"}},  // blank clears the search
  };
  // Sorting by name fixes the order the cases expect. Case is ignored, which is why atlas stands
  // between Algebra and Data.
  browser->collection()->sortBy(LVMSortDescriptor::SortBy::name);
  for (const auto& c : cases) {
    browser->searchBar()->searchFor(c.typed);
    EXPECT_EQ(titles(*browser), c.shown) << c.typed.value_or("none");
  }
  // A blank search is kept as no query at all, not as a query of spaces.
  EXPECT_EQ(browser->collection()->searchQuery(), std::nullopt);

  // In the desktop grid choosing the current field again changes nothing;
  // in the list it reverses the order.
  browser->collection()->sortBy(LVMSortDescriptor::SortBy::name);
  EXPECT_TRUE(browser->collection()->sortDescriptor().ascending());
  // Without a mode the call switches to the other one, here from the grid to the list.
  browser->collection()->switchViewMode(std::nullopt);
  EXPECT_EQ(browser->collection()->viewMode(), LVMAgendaBrowserViewMode::list);
  browser->collection()->sortBy(LVMSortDescriptor::SortBy::name);
  EXPECT_FALSE(browser->collection()->sortDescriptor().ascending());
  // The list has no create row, so the reversed order holds the four agendas alone.
  EXPECT_EQ(titles(*browser), (std::vector<std::string>{"Royal", "Data", "atlas", "Algebra"}));
  EXPECT_TRUE(browser->collection()->hasHeader());

  // A second browser with a collection of its own starts with the list and the descending name
  // order, so both choices come from what the first one stored and not from shared objects.
  auto later = makeBrowser();
  EXPECT_EQ(later->collection()->viewMode(), LVMAgendaBrowserViewMode::list);
  EXPECT_TRUE(later->collection()->sortDescriptor().isByName());
  EXPECT_FALSE(later->collection()->sortDescriptor().ascending());
  ASSERT_TRUE(waitForTitles(*later, {"Royal", "Data", "atlas", "Algebra"}));

  // Leaving the screen with a search active clears it.
  later->searchBar()->searchFor(std::string("Data"));
  EXPECT_EQ(titles(*later), (std::vector<std::string>{"Data"}));
  // Only the search goes when the screen is left; the list and the reversed order stay.
  later->viewDidDisappear();
  EXPECT_EQ(titles(*later), (std::vector<std::string>{"Royal", "Data", "atlas", "Algebra"}));
}

// The library's search field bound as its view binds to it: whether it holds
// the keyboard is published each time the field reports it, and neither a
// search nor the screen's request for the focus changes it; the request
// reaches the field once, and a field that subscribes later hears none.
TEST_F(LVMAgendaBrowserTest, ItsSearchFieldPublishesTheKeyboardFocusTheFieldReports) {
  createAgenda("Chemistry");
  createAgenda("Royal");
  auto browser = makeBrowser();
  ASSERT_TRUE(waitFor([&] { return browser->collection()->sortedIdentifiers().size() == 3; }));
  const auto field = browser->searchBar();
  // Subscribed before the actions below, because a request for the focus reaches just those who
  // are listening at that moment.
  LVMRecorder<bool> focusRequests(field->focusPublisher());
  // Each entry gives a description, an action and the names of the values that action must
  // publish. An empty list means that the action must publish nothing.
  const auto figures = lvmCheckPublishedValues({
      "LVMSearchBarViewModel",
      {
          lvmPublished("isFirstResponder", [=] { return field->isFirstResponderPublisher(); },
                       [=] { return field->isFirstResponder(); }),
      },
      {
          {"the field takes the keyboard", [&] { field->setFirstResponder(true); }, {"isFirstResponder"}},
          {"the teacher types \"ch\"",
           [&] {
             // Two characters search by containment: Chemistry matches, Royal does not, and the
             // create row is hidden.
             field->searchFor(std::string("ch"));
             EXPECT_EQ(titles(*browser), std::vector<std::string>{"Chemistry"});
           },
           {}},
          {"the screen asks for the focus", [&] { field->focus(); }, {}},
          {"the field gives the keyboard back", [&] { field->setFirstResponder(false); }, {"isFirstResponder"}},
      },
  });
  // One request arrives for the one call of focus(); taking and giving back the keyboard sends
  // none.
  EXPECT_EQ(*focusRequests, std::vector<bool>{true});
  LVMRecorder<bool> later(field->focusPublisher());
  EXPECT_TRUE(later->empty()) << "a request is not kept";
  // Puts the number returned by the check into the test report.
  RecordProperty("publishedValues", static_cast<int>(figures));
}

TEST_F(LVMAgendaBrowserTest, ADeleteThatTheDaemonCarriesOutEmptiesTheSelectionThroughItsSubtraction) {
  createAgenda("Plan");
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Plan"}));
  const std::string plan = identifierNamed(*browser, "Plan");
  browser->collection()->selectItemWith(plan);
  ASSERT_EQ(browser->collection()->selectedDescriptorIdentifiers(), std::set<std::string>{plan});

  browser->deleteSelectedItems();
  auto prompt = alertOf(*browser);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->title(), "Are you sure you want to delete “Plan”?");
  auto* choice = std::get_if<LVMNewAlertViewModel::Choice>(&prompt->kind());
  ASSERT_NE(choice, nullptr);
  // Of the prompt's two buttons the first carries out the deletion, and its style marks it as
  // destructive.
  EXPECT_EQ(choice->first.style(), LVMNewAlertViewModel::Button::Style::destructive);
  choice->first.select();
  EXPECT_TRUE(showsNothing(*browser));
  // The row leaves the list before the package leaves the disk, so the title and the file are
  // waited for separately.
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda"}));
  EXPECT_TRUE(browser->collection()->selectedDescriptorIdentifiers().empty());
  // Hidden at once; the package goes when the daemon's removal ends.
  EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(localFolder() + "/Plan.lessonagenda"); }));
  // An error from the finished removal would come through the main loop, so it is drained before
  // the absence of an alert is checked.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(showsNothing(*browser)) << "a delete that worked shows nothing";
}

TEST_F(LVMAgendaBrowserTest, ADeleteInAReadOnlyLibraryShowsItsErrorAndTheAgendaStaysListed) {
  createAgenda("Plan");
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Plan"}));
  // The folder keeps its read and search rights but loses the write right. Its agendas can still
  // be listed, while removing an entry from it fails.
  std::filesystem::permissions(localFolder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  auto menu = browser->contextMenuFor(identifierNamed(*browser, "Plan"));
  ASSERT_TRUE(menu.has_value());
  for (const auto& element : menu->sections().front().elements())
    if (element.id() == "delete.agenda") element.select();
  auto* choice = std::get_if<LVMNewAlertViewModel::Choice>(&alertOf(*browser)->kind());
  ASSERT_NE(choice, nullptr);
  choice->first.select();
  // Confirming closes the prompt at once, so the alert waited for here is the failure.
  ASSERT_TRUE(waitFor([&] { return alertOf(*browser) != nullptr; }));
  auto failure = alertOf(*browser);
  EXPECT_FALSE(failure->title().empty());
  ASSERT_NE(std::get_if<LVMNewAlertViewModel::Acknowledge>(&failure->kind()), nullptr);
  EXPECT_TRUE(std::filesystem::exists(localFolder() + "/Plan.lessonagenda"));
  // A delete hides its row at once, so after the failure the row has to come back. The second
  // look, after the main loop is drained, shows that no late event takes it away again.
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Plan"}));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(titles(*browser), (std::vector<std::string>{"Create Agenda", "Plan"}));
}

TEST_F(LVMAgendaBrowserTest, RenameRefusesNamesTheDaemonWouldRefuseAndTheNewNameArrivesThroughTheObserver) {
  createAgenda("Plan");
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Plan"}));
  const std::string plan = identifierNamed(*browser, "Plan");
  // Neither the create row nor an unknown identifier has a menu, so callers must expect an empty
  // result.
  EXPECT_FALSE(browser->contextMenuFor(kCreateRow).has_value());
  EXPECT_FALSE(browser->contextMenuFor("AgendaDocument-404").has_value());
  auto menu = browser->contextMenuFor(plan);
  ASSERT_TRUE(menu.has_value());
  for (const auto& element : menu->sections().front().elements())
    if (element.id() == "rename.agenda") element.select();
  auto prompt = promptOf(alertOf(*browser));
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->initialText, "Plan");
  EXPECT_FALSE(prompt->textEditingSanitizationHandler) << "a rename is sent as typed";
  // Since a rename is not sanitised, the validation has to stop bad names itself: empty or blank
  // ones, one with a path separator, ones starting with a dot, and one of 200 characters.
  for (const std::string& refused : std::vector<std::string>{"", "   ", "a/b", ".hidden", "..", std::string(200, 'x')})
    EXPECT_FALSE(prompt->textValidationHandler(refused)) << refused;
  // The colon and the ampersand, which a create would turn into hyphens, are accepted here and
  // reach the file name unchanged.
  EXPECT_TRUE(prompt->textValidationHandler("Plan: week & day"));
  type(alertOf(*browser), "Plan: week & day");
  // The new title shows up once the daemon's delta reports the renamed agenda.
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Plan: week & day"}));
  EXPECT_TRUE(std::filesystem::exists(localFolder() + "/Plan: week & day.lessonagenda"));
}

TEST_F(LVMAgendaBrowserTest, RenamingToTheSameNameSendsNothingAndToAnotherAgendasNameSaysItIsTaken) {
  createAgenda("Plan");
  createAgenda("Quiz");
  auto browser = makeBrowser();
  // By name: the two files may carry the same modification time.
  browser->collection()->sortBy(LVMSortDescriptor::SortBy::name);
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Plan", "Quiz"}));
  const std::string plan = identifierNamed(*browser, "Plan");
  // Goes through the menu each time, as the teacher would. The identifier found at the start stays
  // usable because neither of the two renames goes through.
  const auto rename = [&](const std::string& typed) {
    auto menu = browser->contextMenuFor(plan);
    ASSERT_TRUE(menu.has_value());
    for (const auto& element : menu->sections().front().elements())
      if (element.id() == "rename.agenda") element.select();
    type(alertOf(*browser), typed);
  };
  // The real daemon offers no count of requests, so the captured log stands in for one: a rename
  // that is sent leaves a record naming its request class.
  PFLogCapture log;
  const auto renamesSent = [&] {
    const auto records = log.records();
    return std::count_if(records.begin(), records.end(), [](const PFLogRecord& record) {
      return record.message.find("MXKRenameAgendaRequest") != std::string::npos;
    });
  };

  // Rename pressed without an edit.
  rename("Plan");
  // Whatever the rename might have set off gets its turn before the checks that nothing happened.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_TRUE(showsNothing(*browser));
  EXPECT_EQ(renamesSent(), 0) << "an unchanged name is not sent";

  rename("Quiz");
  // Waits for an alert that is not a name prompt, so the rename prompt itself cannot satisfy the
  // condition.
  ASSERT_TRUE(waitFor([&] { return alertOf(*browser) && !promptOf(alertOf(*browser)); }));
  // This also gives the zero above its meaning: the capture does see a rename that is sent. The
  // exact number is left open, as one request may be logged more than once.
  EXPECT_GT(renamesSent(), 0);
  EXPECT_EQ(alertOf(*browser)->title(), "The name “Quiz” is already taken. Please choose a different name.");
  EXPECT_EQ(titles(*browser), (std::vector<std::string>{"Create Agenda", "Plan", "Quiz"}));
}

TEST_F(LVMAgendaBrowserTest, OpeningDuplicatingAndSharingReachTheHandlerTheDaemonAndTheShareSheet) {
  createAgenda("Plan");
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda", "Plan"}));
  const std::string plan = identifierNamed(*browser, "Plan");

  // An identifier the collection does not know opens nothing and raises no error.
  browser->openItemWith("AgendaDocument-404");
  EXPECT_TRUE(selections.empty());
  browser->collection()->performPrimaryActionItem(plan);
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_FALSE(selections.front().isNew);
  EXPECT_EQ(selections.front().document->fileURL().lastPathComponent(), "Plan.lessonagenda");

  auto menu = browser->contextMenuFor(plan);
  ASSERT_TRUE(menu.has_value());
  std::vector<std::string> ids;
  for (const auto& element : menu->sections().front().elements()) ids.push_back(element.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"duplicate.agenda", "rename.agenda", "delete.agenda", "share.agenda",
                                           "showInFilescope.agenda"}));
  // The share entry comes before the reveal entry, so the share sheet is already up when the
  // reveal is chosen. The reveal goes out through its own publisher and leaves the sheet in place,
  // as the checks after the loop show.
  for (const auto& element : menu->sections().front().elements()) {
    if (element.id() == "share.agenda") element.select();
    if (element.id() == "showInFilescope.agenda") {
      std::vector<PFURL> revealed;
      auto subscription = browser->revealInFilescopePublisher().sink([&](const PFURL& url) { revealed.push_back(url); });
      element.select();
      ASSERT_EQ(revealed.size(), 1u);
      EXPECT_EQ(revealed.front().lastPathComponent(), "Plan.lessonagenda");
    }
  }
  auto* activity = std::get_if<LVMAgendaBrowserViewModel::ActivityContent>(&browser->modalContent());
  ASSERT_NE(activity, nullptr);
  ASSERT_EQ(activity->viewModel->items().size(), 1u);
  EXPECT_EQ(activity->viewModel->items().front().lastPathComponent(), "Plan.lessonagenda");
  // The sheet is anchored to the agenda it was asked for, by identifier, so that the view can
  // place the popover at that item.
  auto* source = std::get_if<LVMAgendaBrowserViewModel::PopoverSource>(&activity->source);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->identifier, plan);
  // The sheet's own model reports that it is done, and the browser then clears its modal content.
  activity->viewModel->didComplete();
  EXPECT_TRUE(showsNothing(*browser));

  browser->duplicateAgendaWith(plan);
  // Three identifiers are the create row, "Plan" and its copy. The copy's name is made by
  // appending " copy" to the original's.
  ASSERT_TRUE(waitFor([&] { return browser->collection()->sortedIdentifiers().size() == 3; }));
  EXPECT_NE(identifierNamed(*browser, "Plan copy"), "");
}

TEST_F(LVMAgendaBrowserTest, TheDocumentBrowserReportsOnceAndTheToolbarFollowsTheSearch) {
  auto browser = makeBrowser();
  ASSERT_TRUE(waitForTitles(*browser, {"Create Agenda"}));
  // Turns the items into their identifiers and marks the disabled ones, so that one comparison
  // covers order, presence and state.
  auto ids = [&](const LVMNewNavigationToolbarViewModel::Items& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item->id() + (item->isEnabled() ? "" : " (disabled)"));
    return out;
  };
  auto toolbar = browser->navigationToolbar();
  EXPECT_EQ(toolbar->title(), "Agendas");
  EXPECT_TRUE(toolbar->leftItems().empty());
  EXPECT_EQ(ids(toolbar->rightItems()),
            (std::vector<std::string>{"edit.mentorix", "popup.agenda.browser", "view.sort", "create.agenda"}));
  // Opening the document browser and creating an agenda are disabled during a search, while edit
  // and sort stay available. No agenda needs to match for this.
  browser->searchBar()->searchFor(std::string("x"));
  EXPECT_EQ(ids(toolbar->rightItems()), (std::vector<std::string>{"edit.mentorix", "popup.agenda.browser (disabled)",
                                                                   "view.sort", "create.agenda (disabled)"}));

  // The picker has no create item, in keeping with its missing create row, and gains a cancel item
  // on the left.
  auto picker = makeBrowser(Mode::popUp);
  EXPECT_EQ(ids(picker->navigationToolbar()->rightItems()),
            (std::vector<std::string>{"edit.mentorix", "popup.agenda.browser", "view.sort"}));
  ASSERT_EQ(picker->navigationToolbar()->leftItems().size(), 1u);
  EXPECT_EQ(picker->navigationToolbar()->leftItems().front()->id(), "cancel");

  // The open item asks for the document browser; closing it without a
  // choice tells nobody.
  auto open = toolbar->rightItems()[1];
  std::get<LVMNewNavigationToolbarViewModel::Item::Interaction::Popover>(
      std::get<LVMNewNavigationToolbarViewModel::Item::IconKind>(open->kind().value).interaction.primary.value)
      .handler();
  auto* documentBrowser = std::get_if<LVMAgendaBrowserViewModel::DocumentBrowserContent>(&browser->modalContent());
  ASSERT_NE(documentBrowser, nullptr);
  // The first report replaces the modal content that documentBrowser points into, so the model is
  // held by a pointer of its own for the second call.
  auto model = documentBrowser->viewModel;
  model->didPickDocumentAt(std::nullopt);
  // The model reports once: after the close without a choice, a late pick must not open anything.
  model->didPickDocumentAt(PFURL::fileURLWithPath(localFolder() + "/Late.lessonagenda", true));
  EXPECT_TRUE(selections.empty());
  ASSERT_TRUE(showsNothing(*browser));
  EXPECT_TRUE(std::get<LVMAgendaBrowserViewModel::NoModalContent>(browser->modalContent()).shouldDismissViewController);
}

// What a view compares of the browser's modal content: its case and the
// object it presents (a new prompt is a new presentation).
PFValue modalValue(const LVMAgendaBrowserViewModel::ModalContent& content) {
  // The result is a pair of the case's index and what it presents. The index keeps different cases
  // apart; within a case, a new view model makes a different value, so one alert followed by
  // another counts as a change.
  PFValue presented = std::visit(
      [](const auto& value) -> PFValue {
        using Case = std::decay_t<decltype(value)>;
        // The branch must be chosen at compile time, because the empty case is read through its
        // dismiss flag and the others through their view model.
        if constexpr (std::is_same_v<Case, LVMAgendaBrowserViewModel::NoModalContent>)
          return PFValue(value.shouldDismissViewController);
        else
          return lvm_observableValue(value.viewModel);
      },
      content);
  return PFValue(PFValue::Array{PFValue(static_cast<std::int64_t>(content.index())), presented});
}

// The direction is part of the value, so reversing the order of the same field counts as a change.
PFValue sortValue(const LVMSortDescriptor& descriptor) {
  return PFValue(PFValue::Array{lvm_observableValue(descriptor.key()), PFValue(descriptor.ascending())});
}

// The library screen bound as its views bind to it: the modal content and
// the collection's two published properties by their publishers, and every
// other value the grid, the list and the toolbar read again on the
// collection's change signal. Each driver goes through the daemon's agenda
// store where the Part's source is the library.
TEST_F(LVMAgendaBrowserTest, TheBrowserAndItsCollectionPublishEveryValueTheLibraryScreenShows) {
  createAgenda("Algebra");
  createAgenda("Royal");
  auto browser = makeBrowser();
  auto collection = browser->collection();
  ASSERT_TRUE(waitFor([&] { return collection->sortedIdentifiers().size() == 3; }));
  // The collection sends one signal for its changes, without saying which value changed. Values
  // bound to it are read again at each signal and compared.
  const auto signal = [=] { return collection->changePublisher(); };
  // Copies the selection into a vector, which keeps the set's order, so that equal selections
  // compare equal.
  const auto sorted = [](const std::set<std::string>& identifiers) {
    return std::vector<std::string>(identifiers.begin(), identifiers.end());
  };
  // The first three values have publishers of their own and are checked against their getters; the
  // others are read again on the collection's signal.
  const std::vector<LVMPublishedValue> values = {
      lvmPublished("modalContent", [=] { return browser->modalContentPublisher(); },
                   [=] { return browser->modalContent(); }, modalValue),
      lvmPublished("isSelecting", [=] { return collection->isSelectingPublisher(); },
                   [=] { return collection->isSelecting(); }),
      lvmPublished("sortDescriptor", [=] { return collection->sortDescriptorPublisher(); },
                   [=] { return collection->sortDescriptor(); }, sortValue),
      lvmReadOnSignal("shown", signal, [=] { return titles(*browser); }),
      lvmReadOnSignal("selection", signal, [=] { return sorted(collection->selectedDescriptorIdentifiers()); }),
      lvmReadOnSignal("viewMode", signal, [=] { return collection->viewMode(); }),
      lvmReadOnSignal("searchQuery", signal, [=] { return collection->searchQuery(); }),
      lvmReadOnSignal("isDragging", signal, [=] { return collection->isDragging(); }),
      lvmReadOnSignal("trackedItemID", signal, [=] { return collection->trackedItemID(); }),
      lvmReadOnSignal("hasItems", signal, [=] { return collection->hasItems(); }),
      lvmReadOnSignal("hasSelectedItems", signal, [=] { return collection->hasSelectedItems(); }),
      lvmReadOnSignal("hasFullSelection", signal, [=] { return collection->hasFullSelection(); }),
      lvmReadOnSignal("hasHeader", signal, [=] { return collection->hasHeader(); }),
  };
  const auto named = [&](const std::string& name) { return identifierNamed(*browser, name); };
  // The identifier and the menu are looked up at the moment of the action, since earlier steps
  // rename, delete and add agendas.
  const auto select = [&](const std::string& elementIdentifier, const std::string& agenda) {
    auto menu = browser->contextMenuFor(named(agenda));
    ASSERT_TRUE(menu.has_value());
    for (const auto& element : menu->sections().front().elements())
      if (element.id() == elementIdentifier) element.select();
  };
  const auto confirm = [&] {
    auto* choice = std::get_if<LVMNewAlertViewModel::Choice>(&alertOf(*browser)->kind());
    ASSERT_NE(choice, nullptr);
    choice->first.select();
  };
  // Looks the item up by identifier in a freshly read toolbar and records a failure if it is
  // missing, so a wrong identifier cannot pass as an action that changes nothing.
  const auto openToolbarItem = [&](const std::string& identifier) {
    for (const auto& item : browser->navigationToolbar()->rightItems()) {
      if (item->id() != identifier) continue;
      auto& kind = std::get<LVMNewNavigationToolbarViewModel::Item::IconKind>(item->kind().value);
      std::get<LVMNewNavigationToolbarViewModel::Item::Interaction::Popover>(kind.interaction.primary.value).handler();
      return;
    }
    ADD_FAILURE() << "no item " << identifier;
  };
  // The steps build on each other and cannot be reordered: each starts from the state the one
  // before left. The first list names the values that must change. Where further lists follow, the
  // second holds values that change more than once on the way, and the third those that change in
  // passing and end as they began, as trackedItemID does during a create.
  const auto figures = lvmCheckPublishedValues({
      "LVMAgendaBrowserViewModel and its collection",
      values,
      {
          {"another app makes an agenda",
           [&] {
             createAgenda("Chemistry");
             // Four identifiers are the create row, Algebra, Royal and Chemistry; the agenda is
             // listed although the browser did not ask for it.
             ASSERT_TRUE(waitFor([&] { return collection->sortedIdentifiers().size() == 4; }));
           },
           {"shown"}},
          {"the teacher searches for \"ch\"", [&] { browser->searchBar()->searchFor(std::string("ch")); },
           {"searchQuery", "shown"}},
          {"the teacher types the same search again", [&] { browser->searchBar()->searchFor(std::string("ch")); }, {}},
          {"the teacher leaves the screen", [&] { browser->viewDidDisappear(); }, {"searchQuery", "shown"}},
          {"the teacher sorts by name", [&] { collection->sortBy(LVMSortDescriptor::SortBy::name); },
           {"sortDescriptor", "shown"}},
          {"the teacher picks the name again in the desktop grid",
           [&] { collection->sortBy(LVMSortDescriptor::SortBy::name); }, {}},
          {"the teacher switches to the list", [&] { collection->switchViewMode(LVMAgendaBrowserViewMode::list); },
           {"viewMode", "shown", "hasHeader"}},
          {"the teacher picks the name again in the list", [&] { collection->sortBy(LVMSortDescriptor::SortBy::name); },
           {"sortDescriptor", "shown"}},
          {"the teacher selects Algebra", [&] { collection->selectItemWith(named("Algebra")); },
           {"selection", "hasSelectedItems"}},
          {"the teacher selects every agenda", [&] { collection->selectAll(); },
           // The selection is emptied first and a drag flickers through.
           {"hasFullSelection"}, {"selection"}, {"isDragging", "hasSelectedItems"}},
          {"the teacher deselects them", [&] { collection->deselectAllItems(); },
           {"selection", "hasSelectedItems", "hasFullSelection"}},
          {"a multi-select gesture begins", [&] { collection->beginMultiSelect(); }, {"isDragging"}},
          {"the gesture ends", [&] { collection->endMultiSelect(); }, {"isDragging"}},
          {"the teacher selects Royal", [&] { collection->selectItemWith(named("Royal")); },
           {"selection", "hasSelectedItems"}},
          {"the teacher leaves selection mode", [&] { collection->setSelecting(false); },
           {"isSelecting", "selection", "hasSelectedItems"}},
          {"the teacher opens Algebra with a click",
           [&] {
             // The collection starts in selection mode, and the step before is the first to turn
             // it off. The same call that selected Algebra earlier therefore opens it now, and
             // leaves the selection empty.
             collection->selectItemWith(named("Algebra"));
             ASSERT_EQ(selections.size(), 1u);
           },
           {}},
          {"the teacher enters selection mode again", [&] { collection->setSelecting(true); }, {"isSelecting"}},
          {"the teacher asks to rename Royal", [&] { select("rename.agenda", "Royal"); }, {"modalContent"}},
          {"the teacher types the new name",
           [&] {
             type(alertOf(*browser), "Botany");
             // The lookup gives an empty string until the delta with the new title has arrived, so
             // this waits for the daemon's rename to show in the collection.
             ASSERT_TRUE(waitFor([&] { return !named("Botany").empty(); }));
           },
           {"modalContent", "shown"}},
          {"the teacher selects Chemistry and asks to delete it",
           [&] {
             // Selection mode was turned on again two steps before the rename was completed, so
             // this call selects Chemistry and does not open it.
             collection->selectItemWith(named("Chemistry"));
             browser->deleteSelectedItems();
           },
           {"modalContent", "selection", "hasSelectedItems"}},
          {"the teacher confirms",
           [&] {
             confirm();
             // The row disappears before the package does. Waiting for the file and draining the
             // main loop keeps the end of the removal inside this step, so it cannot show up as a
             // change in the next one.
             ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(localFolder() + "/Chemistry.lessonagenda"); }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"modalContent", "shown", "selection", "hasSelectedItems"}},
          {"the teacher asks for a new agenda", [&] { browser->openItemWith(kCreateRow); }, {"modalContent"}},
          {"the teacher names it",
           [&] {
             type(alertOf(*browser), "Geology");
             // The second selection is the new agenda, after the click on Algebra. Opening and
             // listing arrive by separate paths, so both are awaited before the step ends.
             ASSERT_TRUE(waitFor([&] { return selections.size() == 2 && !named("Geology").empty(); }));
           },
           // Tracked while the daemon makes it, then opened.
           {"modalContent", "shown"}, {}, {"trackedItemID"}},
          {"the teacher goes back to the grid", [&] { collection->switchViewMode(LVMAgendaBrowserViewMode::grid); },
           {"viewMode", "shown", "hasHeader"}},
          {"the teacher opens the document browser", [&] { openToolbarItem("popup.agenda.browser"); }, {"modalContent"}},
          {"the document browser closes without a choice",
           [&] {
             auto* content = std::get_if<LVMAgendaBrowserViewModel::DocumentBrowserContent>(&browser->modalContent());
             ASSERT_NE(content, nullptr);
             content->viewModel->didPickDocumentAt(std::nullopt);
           },
           {"modalContent"}},
      },
  });
  // By name, reversed in the list.
  EXPECT_EQ(titles(*browser), (std::vector<std::string>{"Create Agenda", "Geology", "Botany", "Algebra"}));
  // The two selections are Algebra, opened by a click, and Geology, opened as a new agenda.
  // Renaming, deleting and closing the document browser without a choice add none.
  EXPECT_EQ(selections.size(), 2u);
  RecordProperty("publishedValues", static_cast<int>(figures));
}

}  // namespace
