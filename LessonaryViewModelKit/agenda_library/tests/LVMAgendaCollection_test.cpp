// The library collection's rows, search, two-key sort, selection and stored
// choices, the sort field's coding, the error alerts and the sheet requests,
// on the desktop build without a daemon.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "LessonaryViewModelKit/agenda_library/errors/LVMAgendaErrorAlerts.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentBrowserViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMDocumentPickerViewModel.h"
#include "LessonaryViewModelKit/agenda_library/requests/LVMShareActivityViewModel.h"
#include "LessonaryViewModelKit/agenda_library/tests/LVMAgendaLibraryWithoutDaemon.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMNewAlertViewModel.h"
#include "LessonaryViewModelKit/foundation/uikit/sidebar/LVMActionableMentorixButtonViewModel.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/agenda_model/MXKAgendaVersion.h"
#include "MentorixKit/agenda_store/MXKAgendaRequests.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/core/errors/MXKError.h"

namespace {

using Collection = LVMAgendaCollection;
using SortBy = LVMSortDescriptor::SortBy;
using Status = Collection::Item::DownloadStatus::Case;

// Stands in for the view as the collection's delegate. It counts state changes and logs primary
// actions in the order they arrive, so a test can check how often and in what sequence the
// collection calls out.
class LVMRecordingCollectionDelegate : public LVMAgendaCollectionDelegate {
 public:
  void collectionDidChangeState() override { ++stateChanges; }
  void collectionPerformPrimaryAction(const std::string& identifier) override { primaryActions.push_back(identifier); }
  int stateChanges = 0;
  std::vector<std::string> primaryActions;
};

class LVMAgendaCollectionTest : public LVMAgendaLibraryModelTest {
 protected:
  LVMAgendaCollectionTest() : LVMAgendaLibraryModelTest(true) {}

  // The delegate is attached only after construction, so a collection starts reporting to it from
  // its first call onwards. Passing false gives the read-only variant, which has no create row.
  std::shared_ptr<Collection> makeCollection(bool allowsEditing = true) {
    auto collection = std::make_shared<Collection>(allowsEditing);
    collection->setDelegate(delegate);
    return collection;
  }
  // GoogleTest builds a new fixture for each test, so the counters start at zero, but collections
  // made within one test share this delegate and add to the same counts.
  std::shared_ptr<LVMRecordingCollectionDelegate> delegate = std::make_shared<LVMRecordingCollectionDelegate>();
};

TEST_F(LVMAgendaCollectionTest, AnEmptyLibraryShowsTheCreateRowOnlyInTheEditableGridWithoutSearch) {
  auto editable = makeCollection();
  EXPECT_TRUE(editable->sortedIdentifiers().empty()) << "nothing before the first rebuild";
  // Even a delta that adds nothing causes a rebuild, and it is the rebuild that puts the create
  // row in.
  editable->updateItemsWith(adding({}));
  EXPECT_EQ(editable->sortedIdentifiers(), std::vector<std::string>{Collection::createItemIdentifier});
  // With no agendas in the library an empty selection already counts as full; the create row is
  // not something that has to be selected.
  EXPECT_TRUE(editable->hasFullSelection());
  editable->setSearchQuery("x");
  editable->viewWillAppear();
  EXPECT_TRUE(editable->sortedIdentifiers().empty());
  // The query is cleared before the mode changes, so the search can no longer be what keeps the
  // create row away; list mode alone has to do it.
  editable->setSearchQuery(std::nullopt);
  editable->switchViewMode(Collection::ViewMode::list);
  EXPECT_TRUE(editable->sortedIdentifiers().empty());
  EXPECT_FALSE(editable->hasHeader());
  auto picker = makeCollection(false);
  picker->viewWillAppear();
  EXPECT_TRUE(picker->sortedIdentifiers().empty());
}

TEST_F(LVMAgendaCollectionTest, ASearchOfOneASCIICharacterMatchesFirstLettersAndAnyOtherSearchContainment) {
  auto collection = makeCollection();
  // Sorting by name makes the expected titles come out alphabetically, whatever modification dates
  // the descriptors carry.
  collection->sortBy(SortBy::name);
  // The last descriptor has an empty title and so needs an explicit identifier. It has no first
  // letter to compare, and it must match none of the queries below.
  collection->updateItemsWith(
      adding({descriptor("Algebra"), descriptor("atlas"), descriptor("Data"), descriptor("Royal"), descriptor("Café"),
              descriptor("", 1000, MXKAgendaDownloadStatusDownloaded, 100, "AgendaDocument-empty")}));
  // "a" is a single ASCII character, so only titles starting with it match and "Data" stays out.
  // "al" has two characters and also finds "Royal" by containment. "é" is one character but not
  // ASCII, so it is found at the end of "Café". Case is ignored: "AT" finds both "atlas" and
  // "Data".
  struct Case {
    const char* query;
    std::vector<std::string> shown;
  } cases[] = {
      {"a", {"Algebra", "atlas"}}, {"A", {"Algebra", "atlas"}}, {"al", {"Algebra", "Royal"}},
      {"é", {"Café"}},             {"AT", {"atlas", "Data"}},   {"zz", {}},
  };
  for (const auto& c : cases) {
    collection->setSearchQuery(std::string(c.query));
    // Appearing rebuilds the rows with the query just set, so the check below sees the new result
    // at once.
    collection->viewWillAppear();
    EXPECT_EQ(shownTitles(*collection), c.shown) << c.query;
  }
}

TEST_F(LVMAgendaCollectionTest, TiesOfTheFirstKeyFallToTheOtherFieldInItsOwnDirection) {
  auto collection = makeCollection(false);
  // The two "Plan" agendas tie by name and differ by date (100 and 300), while Atlas and Zoo tie
  // by date (200) and differ by name, so each sort key meets one tie. Editing is off to keep the
  // create row out of the expected lists.
  collection->updateItemsWith(adding({descriptor("Plan", 100, MXKAgendaDownloadStatusDownloaded, 100, "old"),
                                      descriptor("Plan", 300, MXKAgendaDownloadStatusDownloaded, 100, "new"),
                                      descriptor("Atlas", 200), descriptor("Zoo", 200)}));
  // By date (newest first), equal dates in name order.
  EXPECT_EQ(collection->sortedIdentifiers(),
            (std::vector<std::string>{"new", "AgendaDocument-Atlas", "AgendaDocument-Zoo", "old"}));
  // Both "Plan" rows are now equal on the first key, so the date decides, and it keeps its own
  // newest-first direction: 300 comes before 100.
  collection->sortBy(SortBy::name);
  EXPECT_EQ(collection->sortedIdentifiers(),
            (std::vector<std::string>{"AgendaDocument-Atlas", "new", "old", "AgendaDocument-Zoo"}));
  // No explicit mode means switching to the other one, here from grid to list, where choosing the
  // current sort field again reverses it.
  collection->switchViewMode(std::nullopt);
  collection->sortBy(SortBy::name);  // reversed in the list
  EXPECT_EQ(collection->sortedIdentifiers(),
            (std::vector<std::string>{"AgendaDocument-Zoo", "new", "old", "AgendaDocument-Atlas"}))
      << "the date tie-break keeps newest first";
  // The name sort was descending at this point. That direction is not carried over: the date sort
  // begins newest first.
  collection->sortBy(SortBy::date);
  EXPECT_EQ(collection->sortDescriptor(), LVMSortDescriptor::byDate()) << "another field starts in its own direction";
  EXPECT_EQ(LVMSortDescriptor::byDate().menuSymbolName(SortBy::date), std::nullopt) << "no chevrons on the desktop";
}

TEST_F(LVMAgendaCollectionTest, RowsShowTheStatusAndProgressOfTheirDescriptors) {
  auto collection = makeCollection();
  // Progress is cut down to a whole number, not rounded, so 99.7 reads 99%, and a NaN progress
  // reads 0%. Uploading and the unrecognised status 0 are both shown as downloaded.
  collection->updateItemsWith(adding({
      descriptor("Downloading", 1, MXKAgendaDownloadStatusDownloading, 99.7),
      descriptor("Odd", 2, MXKAgendaDownloadStatusDownloading, std::numeric_limits<double>::quiet_NaN()),
      descriptor("Uploading", 3, MXKAgendaDownloadStatusUploading),
      descriptor("Unknown", 4, 0),
      descriptor("Cloud", 5, MXKAgendaDownloadStatusNotDownloaded),
  }));
  // The lookup result is dereferenced without a check, so the name must be that of a descriptor
  // added above.
  auto item = [&](const char* name) { return *collection->itemWith(std::string("AgendaDocument-") + name); };
  EXPECT_EQ(item("Downloading").downloadStatusText(), "Downloading 99%");
  EXPECT_TRUE(item("Downloading").isInCloud());
  EXPECT_EQ(item("Odd").downloadStatusText(), "Downloading 0%");
  EXPECT_EQ(item("Uploading").kind.status.value, Status::downloaded);
  EXPECT_EQ(item("Unknown").kind.status.value, Status::downloaded);
  EXPECT_TRUE(item("Cloud").isInCloud());
  // Being in the cloud covers both waiting and downloading agendas; this second query is what
  // tells the two apart.
  EXPECT_FALSE(item("Cloud").isDownloading());
  EXPECT_FALSE(item("Uploading").dateText().empty());
  // The create row can be looked up like the other items, but it has no download status and no
  // descriptor behind it, so code going from a row to its descriptor must expect null.
  auto create = collection->itemWith(Collection::createItemIdentifier);
  ASSERT_TRUE(create.has_value());
  EXPECT_TRUE(create->isCreator());
  EXPECT_EQ(create->title, "Create Agenda");
  EXPECT_EQ(create->downloadStatus(), std::nullopt);
  EXPECT_EQ(collection->descriptorWith(Collection::createItemIdentifier), nullptr);
  EXPECT_EQ(collection->accessibleURLFor("AgendaDocument-Cloud"), std::nullopt) << "no bookmark, no URL";
}

TEST_F(LVMAgendaCollectionTest, UpdatesAreReportedOnceForShownRowsAndADeletedSelectionEmpties) {
  auto collection = makeCollection();
  collection->updateItemsWith(adding({descriptor("A"), descriptor("B")}));
  // The delta takes added descriptors, updated descriptors and removed identifiers, in that order.
  // The new dates, 2000 for A and 500 for B, put A ahead of B under newest first.
  collection->updateItemsWith(std::make_shared<MXKAgendaDescriptorsDelta>(
      std::vector<MXKAgendaDescriptorRef>{},
      std::vector<MXKAgendaDescriptorRef>{descriptor("A", 2000), descriptor("B", 500)}, std::vector<std::string>{}));
  // The argument names the rows now on screen. B was updated as well, but it is not among them and
  // so is not reported as needing a refresh.
  auto difference = collection->computeDifference({"AgendaDocument-A"});
  EXPECT_EQ(difference.updatedIdentifiers, std::vector<std::string>{"AgendaDocument-A"});
  EXPECT_EQ(difference.sortedIdentifiers,
            (std::vector<std::string>{Collection::createItemIdentifier, "AgendaDocument-A", "AgendaDocument-B"}));
  // Asking for the difference uses up the pending update, so the same question a second time
  // reports nothing.
  EXPECT_TRUE(collection->computeDifference({"AgendaDocument-A"}).updatedIdentifiers.empty());

  collection->selectItemWith("AgendaDocument-A");  // the desktop build selects
  // An identifier that is not in the library is ignored and does not enter the selection.
  collection->selectItemWith("AgendaDocument-404");
  ASSERT_EQ(collection->selectedDescriptorIdentifiers(), std::set<std::string>{"AgendaDocument-A"});
  // Selecting may already have notified the delegate, so the check below counts from here and not
  // from zero.
  const int before = delegate->stateChanges;
  // Removing an identifier the collection never had is harmless and sits beside a real removal
  // here. A was the only selected agenda, so its removal empties the selection.
  collection->updateItemsWith(std::make_shared<MXKAgendaDescriptorsDelta>(
      std::vector<MXKAgendaDescriptorRef>{}, std::vector<MXKAgendaDescriptorRef>{},
      std::vector<std::string>{"AgendaDocument-A", "AgendaDocument-404"}));
  EXPECT_TRUE(collection->selectedDescriptorIdentifiers().empty());
  EXPECT_EQ(delegate->stateChanges, before + 2) << "the emptied selection, then the rebuild";
  EXPECT_FALSE(collection->itemWith("AgendaDocument-A").has_value());

  collection->setSearchQuery("zz");
  collection->viewWillAppear();
  // The search hides B, yet selecting all still takes it in: the selection works on the agendas in
  // the library, not on the rows that pass the search.
  collection->selectAll();
  EXPECT_EQ(collection->selectedDescriptorIdentifiers(), std::set<std::string>{"AgendaDocument-B"});
  EXPECT_TRUE(collection->hasFullSelection());
  EXPECT_FALSE(collection->isDragging());
}

TEST_F(LVMAgendaCollectionTest, TheCreateRowAndPrimaryActionsClearTheTrackedItemAndReachTheDelegate) {
  auto collection = makeCollection();
  collection->updateItemsWith(adding({descriptor("A")}));
  // The tracked identifier is handed back as given, even though no row is called "token".
  collection->setTrackedItemID("token");
  EXPECT_EQ(collection->identifierForPreferredFocusedItem(), "token");
  EXPECT_TRUE(collection->canSelectItemWith(Collection::createItemIdentifier));
  // Selecting the create row does not add it to a selection; it is passed to the delegate as a
  // primary action, and the tracked item is dropped.
  collection->selectItemWith(Collection::createItemIdentifier);
  EXPECT_EQ(collection->trackedItemID(), std::nullopt);
  // With no tracked item left, focus goes to the agenda even though the create row is sorted ahead
  // of it.
  EXPECT_EQ(collection->identifierForPreferredFocusedItem(), "AgendaDocument-A");
  collection->performPrimaryActionItem("AgendaDocument-A");
  EXPECT_EQ(delegate->primaryActions,
            (std::vector<std::string>{Collection::createItemIdentifier, "AgendaDocument-A"}));
  // Until the matching end call the collection counts as dragging, which rules out the create row
  // as a selection target.
  collection->beginMultiSelect();
  EXPECT_FALSE(collection->canSelectItemWith(Collection::createItemIdentifier)) << "not while dragging";
  EXPECT_FALSE(collection->canSelectItemWith("AgendaDocument-404"));
  collection->endMultiSelect();
}

TEST_F(LVMAgendaCollectionTest, ViewModeAndSortAreStoredOnlyWhenTheyChange) {
  auto collection = makeCollection();
  auto preferences = LVM::WB()->preferences();
  // A new collection starts in the grid, so this asks for the mode it already has.
  collection->switchViewMode(Collection::ViewMode::grid);
  EXPECT_EQ(preferences->agendaBrowserViewMode()->value(), std::nullopt) << "the current mode stores nothing";
  collection->sortBy(SortBy::date);
  EXPECT_EQ(preferences->agendaBrowserSortDescriptor()->value(), std::nullopt) << "the desktop grid ignores it";
  collection->switchViewMode(std::nullopt);
  EXPECT_EQ(preferences->agendaBrowserViewMode()->value(), Collection::ViewMode::list);
  // Date is already the sort field and the list does reverse on a repeated choice, so newest first
  // turns into oldest first. That is why the stored descriptor is ascending.
  collection->sortBy(SortBy::date);
  auto stored = preferences->agendaBrowserSortDescriptor()->value();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->key(), "lastModificationDate");
  EXPECT_TRUE(stored->ascending());
  // A second collection picks up both stored choices when it is constructed, before any update or
  // appearance.
  auto restored = makeCollection();
  EXPECT_EQ(restored->viewMode(), Collection::ViewMode::list);
  EXPECT_EQ(restored->sortDescriptor(), LVMSortDescriptor::byDate().reversingOrder());
}

TEST_F(LVMAgendaCollectionTest, TheSortFieldCodesAsOneKeyAndRefusesAnyOtherShape) {
  for (SortBy field : {SortBy::date, SortBy::name}) {
    auto decoded = lvm_decodedSortBy(lvm_encodedSortBy(field));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(decoded.value(), field);
  }
  // A field is coded as a dictionary with a single key, the field's name, whose value is an empty
  // dictionary. Stored preferences depend on this shape, so changing it would make earlier values
  // undecodable.
  EXPECT_EQ(lvm_encodedSortBy(SortBy::name), PFValue::dictionary({{"name", PFValue(PFValue::Dictionary())}}));
  // No key, two keys, one unknown key and a value that is no dictionary at all are refused with
  // the same message, so callers cannot tell these cases apart by its text.
  for (const PFValue& refused :
       {PFValue::dictionary({}), PFValue::dictionary({{"date", PFValue::Dictionary()}, {"name", PFValue::Dictionary()}}),
        PFValue::dictionary({{"size", PFValue::Dictionary()}}), PFValue("date")}) {
    auto decoded = lvm_decodedSortBy(refused);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error()->localizedDescription(), "Invalid number of keys found, expected one.");
  }
  // A descriptor without a key counts as sorting by date, so a missing key still gives a defined
  // order.
  EXPECT_TRUE(LVMSortDescriptor(std::nullopt, true).isByDate());
  EXPECT_TRUE(LVMSortDescriptor(std::string("displayName"), false).isByName());
}

// MARK: - Error alerts

TEST_F(LVMAgendaCollectionTest, AgendaErrorsBecomeOneButtonAlertsWithTheLibrarysOwnWordsWhereItKnowsThem) {
  auto version = std::make_shared<MXKAgendaVersion>(3, "3.4", "3.6");
  // The user info takes a pointer to a mutable PFObject while the factory returns a const error,
  // hence the cast.
  auto underlying = std::const_pointer_cast<PFError>(
      PFError::errorWithDomain("Drive", 1, {{PFLocalizedDescriptionKey, PFValue("The drive is full.")}}));
  // Adds one entry that is not a descriptor to the end of each list. The alert must leave it out
  // of its count: three descriptors give "3 agendas" and an empty list gives "0 agendas".
  auto descriptors = [](std::vector<MXKAgendaDescriptorRef> list) {
    PFValue::Array array;
    for (const auto& descriptor : list) array.push_back(PFValue(descriptor->dictionaryValue()));
    array.push_back(PFValue("not a descriptor"));
    return PFValue(std::move(array));
  };
  auto bookmarked = [](const std::string& name) {
    return std::make_shared<MXKAgendaDescriptor>("AgendaDocument-" + name, name, MXKAgendaLocationKindLocal,
                                                 MXKAgendaDownloadStatusDownloaded, PFDate(1), 100,
                                                 std::make_shared<MXKBookmarkURL>(PFDataFromString(name)), true);
  };
  // The first case has a version and a file name but no description, so the alert composes its own
  // text from "3.6" and "Week 1". The second has a description and no file name, so the
  // description becomes the title. The last repeats code 153 in another domain, where the file
  // name is ignored and the error's own description and recovery suggestion are used.
  struct Case {
    PFErrorRef error;
    std::string title;
    std::string subtitle;
  } cases[] = {
      {PFError::errorWithDomain(MXKErrorDomain, 153,
                                {{MXKRequiredAgendaVersionErrorKey, PFValue(std::shared_ptr<PFObject>(version))},
                                 {MXKFileDisplayNameErrorKey, PFValue("Week 1")}}),
       "Lessonary 3.6 or later is required to open Week 1", "Update Lessonary to open this agenda"},
      {PFError::errorWithDomain(MXKErrorDomain, 153,
                                {{MXKRequiredAgendaVersionErrorKey, PFValue(std::shared_ptr<PFObject>(version))},
                                 {PFLocalizedDescriptionKey, PFValue("Too new.")}}),
       "Too new.", ""},
      {PFError::errorWithDomain(
           MXKErrorDomain, 154,
           {{MXKAgendaDescriptorsErrorKey, descriptors({bookmarked("A"), bookmarked("B"), bookmarked("C")})},
            {PFUnderlyingErrorKey, PFValue(std::shared_ptr<PFObject>(underlying))}}),
       "Unable to move 3 agendas to Nimbra", "The drive is full."},
      {PFError::errorWithDomain(MXKErrorDomain, 154,
                                {{MXKAgendaDescriptorsErrorKey, descriptors({})},
                                 {PFUnderlyingErrorKey, PFValue(std::shared_ptr<PFObject>(underlying))}}),
       "Unable to move 0 agendas to Nimbra", "The drive is full."},
      {PFError::errorWithDomain("Elsewhere", 153,
                                {{PFLocalizedDescriptionKey, PFValue("Own words.")},
                                 {PFLocalizedRecoverySuggestionErrorKey, PFValue("Try again.")},
                                 {MXKFileDisplayNameErrorKey, PFValue("Week 1")}}),
       "Own words.", "Try again."},
  };
  for (const auto& c : cases) {
    auto alert = lvm_alertViewModel(c.error);
    EXPECT_EQ(alert->title(), c.title);
    EXPECT_EQ(alert->subtitle(), c.subtitle);
    // The pointer refers into the alert, so it is valid only while this iteration's alert is
    // alive.
    auto* acknowledge = std::get_if<LVMNewAlertViewModel::Acknowledge>(&alert->kind());
    ASSERT_NE(acknowledge, nullptr);
    EXPECT_EQ(acknowledge->button.title(), "OK");
    acknowledge->button.select();  // the default handler only closes
  }
  // With a handler passed in, pressing the button must run it exactly once. The temporary alert
  // lives until the end of the full expression, so it still exists when select runs.
  int pressed = 0;
  std::get<LVMNewAlertViewModel::Acknowledge>(lvm_alertViewModel(cases[0].error, [&] { ++pressed; })->kind())
      .button.select();
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(lvm_isMentorixError(cases[0].error, MXKErrorCodeAgendaFileVersionUnsupported));
  // Same number as the first case but a different domain, so it does not match: domain and code
  // are compared together. A null error simply matches nothing.
  EXPECT_FALSE(lvm_isMentorixError(cases[4].error, MXKErrorCodeAgendaFileVersionUnsupported));
  EXPECT_FALSE(lvm_isMentorixError(nullptr, MXKErrorCodeAgendaFileVersionUnsupported));
}

// MARK: - Sheet requests

TEST_F(LVMAgendaCollectionTest, SheetRequestsPassTheirOutcomesOnAndTheDocumentBrowserOnlyOnce) {
  std::vector<std::optional<PFURL>> chosen;
  LVMDocumentBrowserViewModel browser([&](const std::optional<PFURL>& url) { chosen.push_back(url); });
  // Ending without a document is an outcome too and uses up the single report, so the URL picked
  // afterwards is dropped and didPickURL is already true.
  browser.didPickDocumentAt(std::nullopt);
  browser.didPickDocumentAt(PFURL::fileURLWithPath("/tmp/a.lessonagenda", true));
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen.front(), std::nullopt);
  EXPECT_TRUE(browser.didPickURL());

  const PFURL a = PFURL::fileURLWithPath("/tmp/a", false), b = PFURL::fileURLWithPath("/tmp/b", false);
  // The URLs go in as b, then a, to show that the items keep the given order and are not sorted.
  // No completion handler is passed, and completing must work without one.
  LVMShareActivityViewModel silent({LVMShareActivityViewModel::URLActivity{b}, LVMShareActivityViewModel::URLActivity{a}});
  EXPECT_EQ(silent.items(), (std::vector<PFURL>{b, a}));
  silent.didComplete();

  std::vector<std::vector<PFURL>> picked;
  int cancelled = 0;
  // Unlike the document browser, the picker forwards each outcome, including an empty list, and
  // reports cancelling through its own callback. Turning multiple selection off does not trim the
  // result: both a and b are passed on.
  LVMDocumentPickerViewModel picker([&](const std::vector<PFURL>& urls) { picked.push_back(urls); },
                                    [&] { ++cancelled; }, {.allowsMultipleSelection = false});
  picker.didPickDocumentsAt({a, b});
  picker.didPickDocumentsAt({});
  picker.documentPickerWasCancelled();
  EXPECT_EQ(picked, (std::vector<std::vector<PFURL>>{{a, b}, {}}));
  EXPECT_EQ(cancelled, 1);
}

// MARK: - The desktop browser without a daemon

TEST_F(LVMAgendaCollectionTest, TheDesktopContextMenuSplitsWhatActsOnTheSelectionFromWhatActsOnTheItem) {
  auto browser = makeBrowser();
  auto migratable = [](const std::string& name) {
    return std::make_shared<MXKAgendaDescriptor>("AgendaDocument-" + name, name, MXKAgendaLocationKindLocal,
                                                 MXKAgendaDownloadStatusDownloaded, PFDate(1), 100, nullptr, true);
  };
  browser->collection()->updateItemsWith(
      adding({migratable("A"), migratable("B"), migratable("C"),
              descriptor("Busy", 1, MXKAgendaDownloadStatusDownloading, 10)}));
  // A and B are selected while the menu is opened on C, which is outside the selection, so an
  // action's target shows whether it follows the selection or the clicked item.
  browser->collection()->selectItemWith("AgendaDocument-A");
  browser->collection()->selectItemWith("AgendaDocument-B");
  // An agenda that is still downloading offers no context menu at all.
  EXPECT_FALSE(browser->contextMenuFor("AgendaDocument-Busy").has_value());

  // The elements are copied out because the menu they come from is a temporary. The list of ids
  // below checks their order, and the map lets them be pressed by name.
  auto elements = browser->contextMenuFor("AgendaDocument-C")->sections().front().elements();
  std::map<std::string, LVMMenuViewModel::Element> byID;
  std::vector<std::string> ids;
  for (const auto& element : elements) {
    ids.push_back(element.id());
    byID.emplace(element.id(), element);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"duplicate.agenda", "rename.agenda", "delete.agenda", "share.agenda",
                                           "nimbra.migrate.agenda", "showInFilescope.agenda"}));
  EXPECT_EQ(byID.at("delete.agenda").title(), "Delete Selection (2)");
  EXPECT_TRUE(byID.at("delete.agenda").appearance().contains(LVMMenuViewModel::Element::Appearance::destructive()));
  byID.at("duplicate.agenda").select();
  byID.at("nimbra.migrate.agenda").select();
  byID.at("delete.agenda").select();
  // Three entries were pressed but only two requests went out. Duplicate and migrate run at once
  // on C, while delete first raises the confirmation for the two selected agendas.
  ASSERT_EQ(performer->requests.size(), 2u);
  auto duplicate = std::dynamic_pointer_cast<MXKDuplicateAgendasRequest>(performer->requests[0]);
  auto migrate = std::dynamic_pointer_cast<MXKMigrateAgendasToCloudRequest>(performer->requests[1]);
  ASSERT_TRUE(duplicate && migrate);
  EXPECT_EQ(*duplicate->agendaIdentifiers(), std::vector<std::string>{"AgendaDocument-C"});
  EXPECT_EQ(*migrate->agendaIdentifiers(), std::vector<std::string>{"AgendaDocument-C"});
  auto* prompt = std::get_if<LVMAgendaBrowserViewModel::AlertContent>(&browser->modalContent());
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->viewModel->title(), "Are you sure you want to delete 2 agendas?");

  // Turning the preference on adds an evict entry ahead of the others in the first section. It is
  // read when the menu is built, so the next menu already shows it.
  LVM::WB()->preferences()->allowsAgendaEviction()->setValue(true);
  EXPECT_EQ(browser->contextMenuFor("AgendaDocument-C")->sections().front().elements().front().id(), "evict.agenda");
  EXPECT_EQ(browser->targetForSystemMenuAction("showTeacherInfo"), browser);
  EXPECT_EQ(browser->targetForSystemMenuAction("other"), nullptr);
  EXPECT_FALSE(makeBrowser(LVMAgendaBrowserViewModel::Mode::popUp)->contextMenuFor("AgendaDocument-C").has_value());
  EXPECT_EQ(LVMAgendaBrowserViewModel::noSearchResultsTextFor("Zebra"),
            (std::pair<std::string, std::string>{"No Results for “Zebra”", "Check the spelling or try a new search."}));
}


// The teacher button as the classes module makes it: an observable icon.
class LVMAgendaTeacherButton : public PFObject, public LVMMentorixButtonIconSource {
 public:
  std::shared_ptr<MXKImage> icon() const override { return icon_; }
  // The change goes through the announcing setter with the icon's key so that observers hear of
  // it; a plain assignment would leave the toolbar showing the old image.
  void setIcon(std::shared_ptr<MXKImage> icon) { setValueAnnouncing(LVMMentorixButtonIconKey, icon_, std::move(icon)); }

 private:
  std::shared_ptr<MXKImage> icon_;
};

TEST_F(LVMAgendaCollectionTest, TheTeacherItemFollowsTheButtonsIconAndRunsItsAction) {
  auto button = std::make_shared<LVMAgendaTeacherButton>();
  int actions = 0;
  auto actionable = std::make_shared<LVMActionableMentorixButtonViewModel>(button, [&] { ++actions; });
  auto browser = LVMAgendaBrowserViewModel::make(nullptr, actionable, performer,
                                                 LVMAgendaBrowserViewModel::Mode::defaultMode, nullptr);
  using Item = LVMNewNavigationToolbarViewModel::Item;
  // Fetches the item from the toolbar again on each call, because an item kept from before an icon
  // change could still carry the old image. It also checks that the identifier and accessibility
  // text stay the same across refreshes.
  auto teacher = [&] {
    auto item = browser->navigationToolbar()->rightItems().front();
    EXPECT_EQ(item->id(), "edit.mentorix");
    EXPECT_EQ(item->accessibilityString(), "Teacher Info");
    return item;
  };
  auto iconOf = [](const LVMNewNavigationToolbarViewModel::ItemRef& item) {
    return std::get<Item::CustomIcon>(std::get<Item::IconKind>(item->kind().value).icon).image;
  };
  auto photo = MXKImages::systemImageNamed("person.crop.circle");
  EXPECT_NE(iconOf(teacher()), nullptr) << "the empty image before the first icon";
  EXPECT_NE(iconOf(teacher()), photo);
  button->setIcon(photo);
  EXPECT_EQ(iconOf(teacher()), photo) << "a new icon refreshes the toolbar";
  // Runs the toolbar item's own handler. Together with the direct showTeacherInfo call below, this
  // makes two runs of the same action.
  std::get<Item::Interaction::Selection>(std::get<Item::IconKind>(teacher()->kind().value).interaction.primary.value)
      .handler();
  browser->showTeacherInfo();
  EXPECT_EQ(actions, 2);
  std::weak_ptr<LVMAgendaBrowserViewModel> gone = browser;
  // The lambda above captures the browser pointer by reference and adds no owner, so this drops
  // the test's only strong reference. Had the button or the toolbar kept another one, the browser
  // would not expire.
  browser.reset();
  EXPECT_TRUE(gone.expired()) << "the button's observation holds the browser weakly";
  // The button outlives the browser, so announcing one more icon change must do no harm once the
  // observer is gone.
  button->setIcon(nullptr);
}

}  // namespace
