// The school-directory roster picker as the add-students sheet uses it, over
// the stand-in app and the real daemon, which reads the roster file of 250
// students (LVMClassesTestSupport.h): pages fetched as rows show, the class's
// own students hidden, searches that replace each other, a selection kept
// across searches, the selection limit, and the add-students request with
// its failure and retry. The teacher picker runs over a fixed directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/classes/roster/LVMConcreteUserDirectoryViewModel.h"
#include "LessonaryViewModelKit/classes/roster/LVMFetchMoreUserDirectoryUsersOperation.h"
#include "LessonaryViewModelKit/classes/tests/LVMClassesTestSupport.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectory.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/catalog/MXKVSMUserFetcherBackedStudentFetcher.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFStringServices.h"
#include "platform/lessonarykit/LSKStringAdditions.h"
#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"

namespace {

// Initialising this constant runs the daemon set-up during static initialisation, ahead of main,
// so it is done before a fixture in this binary is built. The value itself is not read, hence
// maybe_unused; removing the line would remove the set-up with it.
[[maybe_unused]] const bool kRosterPickerDaemonConfigured = mxk_configureTestDaemon();

class LVMUserDirectoryPickerTest : public LVMClassesAppTest {
 protected:
  // Pages come through the daemon proxy on a background queue, so a result is never there when the
  // asking call returns. That is why the tests below wait for a condition after each search or
  // displayed row.
  MXKUserDirectoryRef studentDirectory() {
    return MXKRequestPerformerBackedUserDirectory::studentDirectoryWithRequestPerformerOperationQueue(
        whiteboard()->daemonProxy(), KXTOperationQueue::lsk_backgroundQueue());
  }
  // The picker sends its add request through the fixture's performer, the same object the
  // selection test later asks for its recorded MXKAddStudentsToCourseRequest objects. Another
  // performer here would leave that check with nothing to count.
  std::shared_ptr<LVMConcreteUserDirectoryViewModel> studentPicker(std::set<std::string> hidden,
                                                                   std::shared_ptr<MXKCourse> course) {
    return LVMConcreteUserDirectoryViewModel::studentsViewModel(studentDirectory(), std::move(hidden), std::move(course),
                                                                performer);
  }
  // Rows without a user view model, such as the activity indicator, are skipped. An index into
  // this result matches the row index of the list because the indicator comes last; a non-user row
  // further up would shift the two apart.
  static std::vector<std::shared_ptr<LVMConcreteUserDirectoryUserViewModel>> userRows(
      const LVMConcreteUserDirectoryViewModel& picker) {
    std::vector<std::shared_ptr<LVMConcreteUserDirectoryUserViewModel>> rows;
    for (const auto& row : picker.itemViewModels())
      if (auto user = row->userViewModel()) rows.push_back(user);
    return rows;
  }
  static std::vector<std::string> rowIdentifiers(const LVMConcreteUserDirectoryViewModel& picker) {
    std::vector<std::string> identifiers;
    for (const auto& row : userRows(picker)) identifiers.push_back(row->identifier());
    return identifiers;
  }
  // The empty check must come first: back() on an empty vector is undefined, and the list is empty
  // until the first page is in.
  static bool endsWithActivityRow(const LVMConcreteUserDirectoryViewModel& picker) {
    return !picker.itemViewModels().empty() &&
           picker.itemViewModels().back()->itemType() == LVMUserDirectoryItem::Type::activityIndicator;
  }

  // rfind with position 0 can match at the start alone, so this is a prefix test. Its bool result
  // adds 0 or 1 per captured record.
  std::size_t failedFetchMessages() const {
    std::size_t count = 0;
    for (const auto& record : log.records()) count += record.message.rfind("Failed to fetch more", 0) == 0;
    return count;
  }

  // Being a fixture member, the capture is in place before the test body runs, so it also covers
  // errors logged while the picker is being made.
  PFLogCapture log{PFLogLevel::Error};
};

// The class already holds three of the roster's students: the picker hides them.
const std::set<std::string> kInClass = {lvmRosterStudent(0), lvmRosterStudent(50), lvmRosterStudent(120)};

// The figures follow from 250 students less the 3 hidden. The first page runs from student 1 to
// 101 without 50, which is 100 rows; the second from 102 to 202 without 120, again 100; the third
// from 203 to 249, which is 47. Together they make 247.
TEST_F(LVMUserDirectoryPickerTest, RowsLoadPageByPageWithoutTheClassesStudentsAndANewSearchReplacesTheOldOneSilently) {
  auto course = courses->courseWithIdentifier(addCourse("Biology"));
  auto picker = studentPicker(kInClass, course);
  EXPECT_TRUE(picker->isNoUsersDetailTextVisible()) << "nothing before the first page";
  ASSERT_TRUE(waitFor([&] { return !picker->searchedUserItems().empty(); }));
  EXPECT_EQ(picker->searchedUserItems().size(), 100u);
  EXPECT_EQ(userRows(*picker).size(), 100u);
  EXPECT_TRUE(endsWithActivityRow(*picker));
  // The next page is due 25 rows before the end of what is loaded: 100 - 25 = 75 here, and 200 -
  // 25 = 175 after the second page.
  EXPECT_EQ(picker->requestMoreUsersIndex(), 75);
  EXPECT_EQ(picker->selectionDetailText(), "0 students selected");
  EXPECT_EQ(rowIdentifiers(*picker).front(), lvmRosterStudent(1));
  EXPECT_EQ(rowIdentifiers(*picker).back(), lvmRosterStudent(101)) << "a full page past the two hidden in it";
  const auto first = userRows(*picker).front();
  const auto& shown = first->displayName()->stringValue();
  // The range is cut out of the whole display name, so the check holds both that the family name
  // is the emphasised part and that the offset skips the given name in front of it.
  const auto range = first->displayName()->emphasizedRange();
  EXPECT_EQ(shown.substr(range.location, range.length), "Family 001");

  // Showing row 74 asks for nothing; row 75 loads the second page, row 175
  // the third, last one.
  picker->didDisplayRow(74);
  // The fetch starts after the call that asks for it has returned, so the run loop has to drain
  // first. Without this, the null check that follows would pass even if row 74 had asked for a
  // page.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(picker->fetchMoreUsersOperation(), nullptr);
  picker->didDisplayRow(75);
  ASSERT_TRUE(waitFor([&] { return picker->searchedUserItems().size() == 200; }));
  EXPECT_EQ(picker->requestMoreUsersIndex(), 175);
  EXPECT_TRUE(endsWithActivityRow(*picker));
  picker->didDisplayRow(175);
  // The third page brings 47 users, fewer than a full page, and that ends the list: the activity
  // row goes away with it.
  ASSERT_TRUE(waitFor([&] { return picker->isAtBottomOfUserList(); }));
  EXPECT_FALSE(endsWithActivityRow(*picker));
  const auto identifiers = rowIdentifiers(*picker);
  EXPECT_EQ(identifiers.size(), 247u);
  // The set drops repeats, so an equal size shows that no student was delivered twice where two
  // pages meet.
  EXPECT_EQ(std::set<std::string>(identifiers.begin(), identifiers.end()).size(), 247u);
  for (const auto& hidden : kInClass) EXPECT_EQ(std::count(identifiers.begin(), identifiers.end(), hidden), 0) << hidden;
  // The identifiers sort as strings in roster order, so this also shows that later pages were
  // appended behind the earlier ones.
  EXPECT_TRUE(std::is_sorted(identifiers.begin(), identifiers.end()));

  // A search while another one's page is on its way: the old fetch is
  // cancelled without a word and only the new search's users are listed.
  picker->search(std::string("F"));
  // The search does not start its fetch at once. Waiting for the operation makes sure there is a
  // running one to replace; otherwise the second search would simply come before the first fetch.
  ASSERT_TRUE(waitFor([&] { return picker->fetchMoreUsersOperation() != nullptr; }));
  // The test keeps its own reference because the picker lets go of the operation when the next
  // search replaces it, and its end and error are read after that.
  std::shared_ptr<KXTOperation> old = picker->fetchMoreUsersOperation();
  picker->search(std::string("Family 2"));
  EXPECT_TRUE(picker->isSearching());
  ASSERT_TRUE(waitFor([&] { return old->isFinished(); }));
  // A cancelled operation still finishes, with the cancellation as its error. The picker has to
  // tell this apart from a real failure, which is what the count of logged messages checks further
  // down.
  EXPECT_TRUE(KXTIsErrorWithCode(old->error(), KXTErrorCancelled));
  ASSERT_TRUE(waitFor([&] { return picker->fetchMoreUsersOperation() == nullptr && picker->isAtBottomOfUserList(); }));
  // One more drain gives anything left over from the cancelled fetch its chance to reach the list
  // before the rows are compared.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  std::vector<std::string> twoHundreds;
  // Family names carry three digits, as in "Family 001", so the prefix "Family 2" fits students
  // 200 to 249, fifty of them. Student 20 is "Family 020" and stays out.
  for (int i = 200; i < kLVMRosterStudentCount; ++i) twoHundreds.push_back(lvmRosterStudent(i));
  EXPECT_EQ(rowIdentifiers(*picker), twoHundreds);
  EXPECT_EQ(userRows(*picker).size(), picker->searchedUserItems().size());
  // Cancelling is part of ordinary typing, so it must leave no error in the log.
  EXPECT_EQ(failedFetchMessages(), 0u);

  // Every search session names a student by the roster's identifier: one
  // chosen in this search is still selected in the next.
  userRows(*picker)[10]->select();
  // Row 10 of a list that begins with student 200 is student 210.
  EXPECT_EQ(picker->selectedUserIdentifiers(), (std::set<std::string>{lvmRosterStudent(210)}));
  // "" is no search: everybody again.
  picker->search(std::string());
  EXPECT_FALSE(picker->isSearching());
  // The list held 50 users before, so a count of 100 can come from the new search alone and not
  // from rows left behind.
  ASSERT_TRUE(waitFor([&] { return picker->searchedUserItems().size() == 100; }));
  picker->didDisplayRow(75);
  ASSERT_TRUE(waitFor([&] { return picker->searchedUserItems().size() == 200; }));
  picker->didDisplayRow(175);
  ASSERT_TRUE(waitFor([&] { return picker->isAtBottomOfUserList(); }));
  // Student 210 sits on the third page, which begins at 203, so both further pages had to be
  // loaded before the row could show its selected state.
  std::vector<std::string> selected;
  for (const auto& row : userRows(*picker))
    if (row->isSelected()) selected.push_back(row->identifier());
  EXPECT_EQ(selected, std::vector<std::string>{lvmRosterStudent(210)});
  EXPECT_EQ(picker->selectionDetailText(), "1 students selected");
}

// One picker goes through the whole life of a selection: 100 students chosen, one refused, the
// list filtered and restored, a failed request and a retry. The later steps depend on the
// selection and the row objects of the earlier ones.
TEST_F(LVMUserDirectoryPickerTest, TheHundredAndFirstStudentIsRefusedAndAddingSendsTheSelectionInOrder) {
  // A class the daemon may not change yet: the first add fails.
  auto locked = courses->courseWithIdentifier(addCourse("Chemistry", /*modifiable=*/false));
  auto picker = studentPicker(kInClass, locked);
  ASSERT_TRUE(waitFor([&] { return picker->searchedUserItems().size() == 100; }));
  picker->didDisplayRow(75);
  ASSERT_TRUE(waitFor([&] { return picker->searchedUserItems().size() == 200; }));
  picker->didDisplayRow(175);
  ASSERT_TRUE(waitFor([&] { return picker->isAtBottomOfUserList(); }));
  // These row objects are kept for the rest of the test. They are used again after the visible
  // list has been switched to the Selected mode and back.
  auto rows = userRows(*picker);
  // This has to be an ASSERT: the loop below indexes from 246 downwards and would run outside a
  // shorter vector.
  ASSERT_EQ(rows.size(), 247u);
  EXPECT_FALSE(picker->isFinishButtonEnabled());

  // Chosen from the end backwards: the selection keeps the list's order.
  for (std::size_t i = 0; i < 100; ++i) rows[246 - i]->select();
  // Exactly 100 is still allowed and raises no alert; the limit is met only by the next one.
  EXPECT_EQ(picker->selectedUserItems().size(), 100u);
  EXPECT_EQ(picker->selectionDetailText(), "100 students selected");
  EXPECT_EQ(picker->errorAlertViewModel(), nullptr);
  // The 101st choice must change nothing but the alert: the row stays unselected and the count
  // stays at 100, so no earlier choice is pushed out to make room.
  rows[0]->select();
  ASSERT_NE(picker->errorAlertViewModel(), nullptr);
  EXPECT_EQ(picker->errorAlertViewModel()->title(), "Exceeded Size Limit");
  EXPECT_EQ(picker->errorAlertViewModel()->subtitle(), "The maximum number of students is 100");
  EXPECT_FALSE(rows[0]->isSelected());
  EXPECT_EQ(picker->selectedUserItems().size(), 100u);
  picker->errorAlertViewModel()->acknowledge();
  EXPECT_EQ(picker->errorAlertViewModel(), nullptr);

  // The Selected mode lists the selection; its search filters by prefix.
  picker->selectModeAtIndex(1);
  EXPECT_EQ(userRows(*picker).size(), 100u);
  // The selection is held in memory and has no pages to fetch, so -1 is used as an index that no
  // displayed row can have.
  EXPECT_EQ(picker->requestMoreUsersIndex(), -1);
  picker->search(std::string("family 24"));
  // The selection is students 150 to 249, of whom 240 to 249 fit, which makes ten. The search is
  // typed in lower case while the names begin with "Family", so the match ignores case.
  EXPECT_EQ(userRows(*picker).size(), 10u);
  for (const auto& row : userRows(*picker)) EXPECT_TRUE(row->user()->familyName()->rfind("Family 24", 0) == 0);
  // Clearing the text matters for the next step: the search text goes along when the mode changes,
  // and a differing one would start a new search instead of bringing back the 247 rows.
  picker->search(std::nullopt);
  // Back with the same (empty) text: the earlier results, no new search.
  picker->selectModeAtIndex(0);
  EXPECT_EQ(userRows(*picker).size(), 247u);
  EXPECT_EQ(picker->fetchMoreUsersOperation(), nullptr);
  // The null check is repeated after the run loop has drained, because a fetch starts late and the
  // first check alone could miss it.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(picker->fetchMoreUsersOperation(), nullptr);

  std::vector<std::string> expected;
  // Beyond student 120 all three hidden students lie in front, so a row's index is the student's
  // number less 3: row 147 is student 150 and row 246 is student 249.
  for (std::size_t i = 147; i < 247; ++i) expected.push_back(rows[i]->identifier());
  EXPECT_EQ(expected.front(), lvmRosterStudent(150));
  EXPECT_EQ(expected.back(), lvmRosterStudent(249));

  picker->updateUsers();
  // The picker locks itself before updateUsers returns, so there is no moment in which a second
  // press could send the request twice or the sheet could be closed under it.
  EXPECT_TRUE(picker->isInteractionDisabled());
  EXPECT_FALSE(picker->isAllowedToBeDismissed());
  EXPECT_FALSE(picker->isFinishButtonEnabled());
  ASSERT_TRUE(waitFor([&] { return picker->errorAlertViewModel() != nullptr; }));
  EXPECT_EQ(picker->errorAlertViewModel()->title(), "Failed to Add Students");
  // A failed add must leave the sheet open. The activity indicator stops with the request, while
  // interaction stays blocked by the alert.
  EXPECT_FALSE(picker->isFinished());
  EXPECT_FALSE(picker->isActivityIndicatorVisible());
  EXPECT_TRUE(picker->isInteractionDisabled()) << "until the alert is acknowledged";
  picker->errorAlertViewModel()->acknowledge();
  EXPECT_FALSE(picker->isInteractionDisabled());
  EXPECT_EQ(picker->selectedUserItems().size(), 100u) << "the selection stays for the retry";

  // The class may change now: pressing "Add" again succeeds. The class is
  // the teacher's own, which enrols only students with a record.
  MXKCourse::Fields fields = catalog->courseWithIdentifier(*locked->courseIdentifier())->fields();
  // Fields is a copy of the catalogue's current record. Changing the one flag and storing a new
  // course keeps everything else about the class as it was, under the same identifier.
  fields.modifiable = true;
  catalog->upsertCourse(std::make_shared<MXKCourse>(std::move(fields)));
  // Students who already have a record are left alone, so an existing one is not replaced by a
  // record holding nothing but an identifier.
  for (const auto& identifier : expected)
    if (!catalog->studentWithIdentifier(identifier)) catalog->upsertStudent(std::make_shared<MXKStudent>(identifier));
  picker->updateUsers();
  ASSERT_TRUE(waitFor([&] { return picker->isFinished(); }));
  EXPECT_EQ(picker->errorAlertViewModel(), nullptr);

  // The performer recorded both attempts, the refused one and the retry. Both must name the same
  // class and carry the same list, which shows that the failure changed nothing in the selection.
  const auto adds = performer->requestsOf<MXKAddStudentsToCourseRequest>();
  ASSERT_EQ(adds.size(), 2u);
  for (const auto& add : adds) {
    EXPECT_TRUE(add->courseIdentifier()->isEqual(*locked->courseIdentifier()));
    // This compares vectors, so order counts: the students were chosen from 249 down to 150, yet
    // are sent from 150 up to 249.
    EXPECT_EQ(add->studentIdentifiers(), expected);
  }
  const auto members = catalog->courseWithIdentifier(*locked->courseIdentifier())->studentIdentifiers();
  ASSERT_TRUE(members.has_value());
  // The class's members are compared as sets, since the order in which the catalogue keeps them is
  // not part of what is tested.
  EXPECT_EQ(std::set<std::string>(members->begin(), members->end()), std::set<std::string>(expected.begin(), expected.end()));
}

// Students the school's export names with hidden and direction-changing
// characters, escape sequences, line breaks and a megabyte of name: the
// picker's rows, searches and records show them cleaned and bounded, as the
// daemon read them from the file. The file is the binary's own again after.
class LVMHostileRosterPickerTest : public LVMUserDirectoryPickerTest {
 protected:
  // GoogleTest runs TearDown after a failed ASSERT too, so the changed roster does not reach the
  // next test. The file is written before the refresh, which would otherwise read the old content
  // again, and both come before the base class tears down the fixture that rosterProvider needs.
  void TearDown() override {
    lvm_writeRosterFile();
    if (auto provider = rosterProvider()) provider->refresh();
    LVMUserDirectoryPickerTest::TearDown();
  }
  // The result is null when the catalogue's provider is of another type. TearDown then skips the
  // refresh, while the test stops, as it cannot make the daemon read its file.
  LSKVSMRosterProvidingRef rosterProvider() {
    auto directory = std::dynamic_pointer_cast<MXKVSMCourseCatalogController>(catalog->VSMVorelIDProvider());
    return directory ? directory->rosterProvider() : nullptr;
  }
};

TEST_F(LVMHostileRosterPickerTest, DirectoryNamesAreShownCleanedInRowsSearchesAndRecords) {
  // Each row pairs what is written to the file with what must be shown, so the expected text is
  // spelled out and not worked out by the cleaning code under test.
  struct Row {
    const char* identifier;
    std::string givenName, familyName, vorelID;  // as the file gives them
    std::string shownGiven, shownFamily, shownVorelID;
  };
  const std::string megabyte(1u << 20, 'x');
  // The rows cover different kinds of cleaning. In z-2 the zero-width space and escape sequences
  // vanish while the line break becomes a space, giving "Zed Red". In z-3 the cut name has 3
  // letters, the maximum less 4 of x, and the one-character ellipsis, exactly the maximum. In z-4
  // the invisible characters go but the ordinary accented letter stays.
  const Row table[] = {
      {"z-1", "Eve\u202E", "Zed gnp.exe", "eve\u202Efdp.exe@school", "Eve", "Zed gnp.exe", "evefdp.exe@school"},
      {"z-2", "Mal\x1b[31m", "\u200BZed\nRed\x1b[0m", "", "Mal", "Zed Red", ""},
      {"z-3", "Bob", "Zed" + megabyte, "", "Bob",
       "Zed" + std::string(PFMaximumOutsideNameCharacters - 4, 'x') + "\u2026", ""},
      {"z-4", "Zo\u00EB\u2066", "Zed\u200F\U000E0041", "", "Zo\u00EB", "Zed", ""},
  };
  PFValue::Array users;
  for (const auto& row : table) {
    auto user = PFValue::dictionary({{"identifier", PFValue(row.identifier)}, {"givenName", PFValue(row.givenName)},
                                     {"familyName", PFValue(row.familyName)}, {"roles", PFValue::array({"student"})}});
    // With an empty ID the key is left out of the file altogether, so these rows also show that a
    // missing ID is shown as an empty string.
    if (!row.vorelID.empty()) user["vorelID"] = row.vorelID;
    users.push_back(std::move(user));
  }
  lvm_writeRosterFile(users);
  // An ASSERT that fails inside a helper leaves just the helper. This check carries such a failure
  // over to the test, which would otherwise go on with the wrong roster.
  ASSERT_FALSE(HasFatalFailure());
  auto provider = rosterProvider();
  ASSERT_NE(provider, nullptr);
  // The refresh comes before the picker is made, so its first page is already read from the new
  // file.
  provider->refresh();

  auto course = courses->courseWithIdentifier(addCourse("Biology"));
  auto picker = studentPicker({}, course);
  ASSERT_TRUE(waitFor([&] { return !picker->searchedUserItems().empty(); }));
  // The search finds the cleaned names: "Zed" is the start of each of them,
  // not of the first two as the file wrote them.
  picker->search(std::string("Zed"));
  // The count has to reach all four rows: a name that kept its leading zero-width space, as in
  // z-2, would not begin with "Zed" and would be missing here.
  ASSERT_TRUE(waitFor([&] {
    return picker->fetchMoreUsersOperation() == nullptr && picker->isAtBottomOfUserList() &&
           userRows(*picker).size() == std::size(table);
  }));
  for (const auto& expected : table) {
    SCOPED_TRACE(expected.identifier);
    std::shared_ptr<LVMConcreteUserDirectoryUserViewModel> shown;
    // Rows are looked up by identifier because the picker sorts by name, and its order need not be
    // the table's.
    for (const auto& row : userRows(*picker))
      if (row->identifier() == expected.identifier) shown = row;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->user()->givenName(), std::optional<std::string>(expected.shownGiven));
    EXPECT_EQ(shown->user()->familyName(), std::optional<std::string>(expected.shownFamily));
    const std::string name = expected.shownGiven + " " + expected.shownFamily;
    EXPECT_EQ(shown->user()->displayName(), std::optional<std::string>(name));
    EXPECT_EQ(shown->displayName()->stringValue(), name);
    EXPECT_EQ(shown->vorelID(), expected.shownVorelID);
  }
  // The daemon's look-up by identifier, which makes a class's records: the
  // same names.
  auto fetcher = catalog->studentFetcher();
  ASSERT_NE(fetcher, nullptr);
  std::shared_ptr<MXKStudent> found;
  // The completion may run after this call has returned, so it writes to a local that the wait
  // below watches. The error is not looked at: a failed look-up shows as the wait running out.
  fetcher->fetchStudentsWithIdentifiersCompletion(
      {"z-2"}, [&](std::map<std::string, std::shared_ptr<MXKStudent>> students, PFErrorRef) {
        // The count is checked first because at() throws for a missing key, which would end the
        // completion with an exception instead of a failed check.
        if (students.count("z-2")) found = students.at("z-2");
      });
  ASSERT_TRUE(waitFor([&] { return found != nullptr; }));
  EXPECT_EQ(found->displayName(), std::optional<std::string>("Mal Zed Red"));
}

// The picker bound as the add-students sheet binds to it, over the daemon's
// roster: each key answers its getter, and each step of the teacher's use
// (a page shown, a search, a selection, the two modes, an add the daemon
// refuses, cancelling) announces each key that follows it once; a search
// and its page are two changes, as the list really changes twice.
TEST_F(LVMUserDirectoryPickerTest, ThePickersKeysAnswerAndAnnounceOncePerChange) {
  auto locked = courses->courseWithIdentifier(addCourse("Physics", /*modifiable=*/false));
  auto picker = studentPicker(kInClass, locked);
  // The steps must start from rest: the first page in, its operation let go and the run loop
  // drained. A late change from loading would otherwise be counted in the first step.
  ASSERT_TRUE(waitFor([&] { return picker->searchedUserItems().size() == 100 && !picker->fetchMoreUsersOperation(); }));
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  // Draining after the condition holds keeps trailing announcements inside the step that caused
  // them. An ASSERT that fails here leaves this lambda only, and the step that called it carries
  // on.
  const auto pageArrived = [&](const std::function<bool()>& done) {
    ASSERT_TRUE(waitFor([&] { return done() && !picker->fetchMoreUsersOperation(); }));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };
  // The getter returns a std::set of strings while the key answers with a PFValue set, so the
  // getter's value is converted before the two can be compared.
  const auto selectedIdentifiers = [&] {
    PFValue::Set identifiers;
    for (const auto& identifier : picker->selectedUserIdentifiers()) identifiers.members.emplace_back(identifier);
    return PFValue(std::move(identifiers));
  };
  const std::set<std::string> listShown = {"userListVisible", "noUsersDetailTextVisible"};
  // The set is taken by value, so each step gets its own copy with the two visibility keys added,
  // and listShown stays as it is.
  const auto with = [&](std::set<std::string> keys) {
    keys.insert(listShown.begin(), listShown.end());
    return keys;
  };
  // The check takes the object, its declared keys, a getter for each key and then the steps, which
  // run in order on the same picker. Each step starts where the one before ended, so moving or
  // dropping one changes what the later ones should announce. Keys that change more than once in a
  // step, such as the fetch operation going from null to an operation and back, are listed apart
  // from those announced once.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteUserDirectoryViewModel",
      [&]() -> PFObservable& { return *picker; },
      LVMConcreteUserDirectoryViewModel::observableKeys(),
      {
          {"itemViewModels", [&] { return lvm_observableValue(picker->itemViewModels()); }},
          {"searchedUserItems", [&] { return lvm_observableValue(picker->searchedUserItems()); }},
          {"selectedUserItems", [&] { return lvm_observableValue(picker->selectedUserItems()); }},
          {"selectedUserIdentifiers", selectedIdentifiers},
          {"allUsersSearchString", [&] { return lvm_observableValue(picker->allUsersSearchString()); }},
          {"selectedUsersSearchString", [&] { return lvm_observableValue(picker->selectedUsersSearchString()); }},
          {"userDirectoryIterator", [&] { return lvm_observableValue(picker->userDirectoryIterator()); }},
          {"fetchMoreUsersOperation", [&] { return lvm_observableValue(picker->fetchMoreUsersOperation()); }},
          {"updateUsersForCourseOperation", [&] { return lvm_observableValue(picker->updateUsersForCourseOperation()); }},
          {"selectionDetailText", [&] { return PFValue(picker->selectionDetailText()); }},
          {"searching", [&] { return PFValue(picker->isSearching()); }},
          {"finished", [&] { return PFValue(picker->isFinished()); }},
          {"activityIndicatorVisible", [&] { return PFValue(picker->isActivityIndicatorVisible()); }},
          {"interactionDisabled", [&] { return PFValue(picker->isInteractionDisabled()); }},
          {"requestMoreUsersIndex", [&] { return PFValue(picker->requestMoreUsersIndex()); }},
          {"filteredToSelectedUsers", [&] { return PFValue(picker->isFilteredToSelectedUsers()); }},
          {"atBottomOfUserList", [&] { return PFValue(picker->isAtBottomOfUserList()); }},
          {"errorAlertViewModel", [&] { return lvm_observableValue(picker->errorAlertViewModel()); }},
          {"destructiveAlertViewModel", [&] { return lvm_observableValue(picker->destructiveAlertViewModel()); }},
          {"finishButtonEnabled", [&] { return PFValue(picker->isFinishButtonEnabled()); }},
          {"userListVisible", [&] { return PFValue(picker->isUserListVisible()); }},
          {"noUsersDetailTextVisible", [&] { return PFValue(picker->isNoUsersDetailTextVisible()); }},
      },
      {
          // The fetch is stored when it starts and let go when its page is
          // in; the rows change in indexed steps.
          {"the list shows row 75 and the second page arrives", {"fetchMoreUsersOperation", "searchedUserItems"},
           [&] {
             // Row 75 is the request index of the first page; once 200 users are in, the index
             // moves to 175, so requestMoreUsersIndex changes too.
             picker->didDisplayRow(75);
             pageArrived([&] { return picker->searchedUserItems().size() == 200; });
           },
           with({"searchedUserItems", "requestMoreUsersIndex"}), {}, {"fetchMoreUsersOperation", "itemViewModels"}},
          // The search text, the flag and the iterator change at once; the
          // page comes later: the shown list changes with each.
          {"the teacher searches and fewer than a page match",
           {"allUsersSearchString", "searching", "userDirectoryIterator", "atBottomOfUserList", "requestMoreUsersIndex"},
           [&] {
             picker->search(std::string("Family 2"));
             pageArrived([&] { return picker->isAtBottomOfUserList(); });
             // Students 200 to 249 fit, which makes 50. That is less than a page of 100, so one
             // fetch both fills the list and reaches its end.
             ASSERT_EQ(picker->searchedUserItems().size(), 50u);
           },
           {"allUsersSearchString", "searching", "userDirectoryIterator", "atBottomOfUserList", "requestMoreUsersIndex",
            "searchedUserItems", "noUsersDetailTextVisible"},
           {},
           {"fetchMoreUsersOperation", "itemViewModels", "userListVisible"}},
          {"the teacher selects a student", {"selectedUserItems", "selectedUserIdentifiers", "selectionDetailText"},
           [&] { userRows(*picker)[10]->select(); },
           with({"selectedUserItems", "selectedUserIdentifiers", "selectionDetailText", "finishButtonEnabled"}),
           {"itemViewModels"}},
          // The search text follows the teacher into the Selected mode.
          {"the teacher switches to the selected students", {"filteredToSelectedUsers", "selectedUsersSearchString"},
           [&] {
             picker->selectModeAtIndex(1);
             // Student 210, selected in the step before, is "Family 210" and so still fits the
             // search text that came along. One row is therefore left and not an empty list.
             ASSERT_EQ(userRows(*picker).size(), 1u);
           },
           with({"filteredToSelectedUsers", "requestMoreUsersIndex", "selectedUsersSearchString"}), {},
           {"itemViewModels"}},
          {"the teacher's search of the selection finds nobody", {"selectedUsersSearchString"},
           [&] {
             picker->search(std::string("given 9"));
             ASSERT_TRUE(userRows(*picker).empty());
           },
           {"selectedUsersSearchString", "noUsersDetailTextVisible", "itemViewModels"}},
          {"the teacher types the first search's text again", {"selectedUsersSearchString"},
           [&] { picker->search(std::string("Family 2")); },
           {"selectedUsersSearchString", "noUsersDetailTextVisible", "itemViewModels"}},
          // With the same text the earlier results come back, no search.
          {"the teacher goes back to all students", {"filteredToSelectedUsers"},
           [&] {
             picker->selectModeAtIndex(0);
             ASSERT_EQ(userRows(*picker).size(), 50u);
             // The fetch is still null straight after the switch, and the 50 earlier rows are back
             // without waiting for the daemon.
             ASSERT_EQ(picker->fetchMoreUsersOperation(), nullptr);
           },
           with({"filteredToSelectedUsers", "requestMoreUsersIndex"}), {}, {"itemViewModels"}},
          // The class may not change: the request runs, then fails.
          {"the teacher adds the student and the daemon refuses",
           {"updateUsersForCourseOperation", "activityIndicatorVisible", "interactionDisabled"},
           [&] {
             // The operation is stored and later dropped, and the indicator goes on and off, while
             // interactionDisabled changes once: the alert takes over the lock from the request.
             // It is released in the next step, when the alert is acknowledged.
             picker->updateUsers();
             ASSERT_TRUE(waitFor([&] { return picker->errorAlertViewModel() != nullptr; }));
             ASSERT_TRUE(PFRunMainLoopUntilIdle());
           },
           {"interactionDisabled", "errorAlertViewModel"}, {},
           {"updateUsersForCourseOperation", "activityIndicatorVisible", "finishButtonEnabled"}},
          {"the teacher acknowledges the alert", {},
           [&] { picker->errorAlertViewModel()->acknowledge(); }, {"errorAlertViewModel", "interactionDisabled"}},
          {"the teacher cancels the sheet", {}, [&] { picker->cancel(); }, {"finished"}},
      },
  });
  // These checks look at what the whole run leaves behind: no alert, no indicator, no operation,
  // and student 210 still selected, since neither the refused add nor cancelling clears the
  // selection.
  EXPECT_EQ(picker->errorAlertViewModel(), nullptr);
  EXPECT_FALSE(picker->isActivityIndicatorVisible());
  EXPECT_EQ(picker->updateUsersForCourseOperation(), nullptr);
  EXPECT_EQ(picker->selectedUserIdentifiers(), (std::set<std::string>{lvmRosterStudent(210)}));
  // The number of keys checked goes into the test report as a property of this test; it does not
  // decide whether the test passes.
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}

class LVMFixedDirectoryPickerTest : public LSAAppTest {
 protected:
  // The directory is an in-memory object built by each test, so the fixture asks for the fake
  // daemon in place of the real one that the student picker uses.
  LVMFixedDirectoryPickerTest() : LSAAppTest(Daemon::fake) {}
};

TEST_F(LVMFixedDirectoryPickerTest, TheTeacherPickerKeepsOneTeacherAndAsksBeforeTheTeacherLeaves) {
  auto me = lvmUser("t-1", "Grace", "Hopper");
  auto other = lvmUser("t-2", "Alan", "Turing");
  auto directory = std::make_shared<LVMFixedUserDirectory>(std::vector<std::shared_ptr<MXKStudent>>{me, other});

  std::vector<std::shared_ptr<MXKStudent>> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back(lvmUser(PFFormat("t-%d", 100 + i), "T", PFFormat("%d", i)));
  // With sixteen teachers already chosen the factory returns null and no picker is made, so a
  // caller has to check the result. The two teachers used below are accepted.
  EXPECT_EQ(LVMConcreteUserDirectoryViewModel::mentorixViewModel(directory, sixteen, me, {}), nullptr);

  auto picker = LVMConcreteUserDirectoryViewModel::mentorixViewModel(directory, {me, other}, me, {});
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->title(), "Teachers");
  EXPECT_EQ(picker->selectionDetailText(), "2 teachers added");
  ASSERT_TRUE(waitFor([&] { return picker->isAtBottomOfUserList(); }));
  // Rows are looked up afresh in the current list on each call, so the test does not rely on an
  // earlier row object still being shown. The closing return names its type because both returns
  // of a lambda must deduce the same one.
  auto row = [&](const std::string& identifier) {
    for (const auto& item : picker->itemViewModels())
      if (auto user = item->userViewModel(); user && user->identifier() == identifier) return user;
    return std::shared_ptr<LVMConcreteUserDirectoryUserViewModel>();
  };

  // The teacher deselects themself: asked, and "Cancel" selects them again.
  // The sheet shows the alert bound by key.
  int alertChanges = 0;
  auto alertObservation = picker->addObserver("destructiveAlertViewModel", PFKeyValueObservingOptionNew,
                                              [&](const PFKeyValueChange&) { ++alertChanges; });
  // select() works as a toggle: this row starts out selected, so the call deselects it.
  row("t-1")->select();
  ASSERT_NE(picker->destructiveAlertViewModel(), nullptr);
  EXPECT_EQ(alertChanges, 1);
  // The sheet reads the alert by key, so the keyed value has to match what the getter gives, and
  // be null again once the alert is gone.
  EXPECT_EQ(picker->valueForKey("destructiveAlertViewModel"), lvm_observableValue(picker->destructiveAlertViewModel()));
  EXPECT_EQ(picker->destructiveAlertViewModel()->title(), "Remove yourself as a teacher?");
  EXPECT_EQ(picker->destructiveAlertViewModel()->secondButtonTitle(), "Cancel");
  // The deselection takes effect while the question is still open: t-2 is already counted as the
  // one teacher left, and its row is disabled before an answer is given.
  EXPECT_FALSE(row("t-2")->isEnabled()) << "the last teacher cannot be removed";
  picker->destructiveAlertViewModel()->userDidCancelAction();
  EXPECT_EQ(picker->destructiveAlertViewModel(), nullptr);
  // The alert's appearance was the first change and its removal is the second, so each was
  // announced once.
  EXPECT_EQ(alertChanges, 2);
  EXPECT_TRUE(picker->valueForKey("destructiveAlertViewModel").isNull());
  EXPECT_TRUE(row("t-1")->isSelected());
  EXPECT_EQ(picker->selectedUserIdentifiers(), (std::set<std::string>{"t-1", "t-2"}));

  // "Continue" keeps the change; the one left cannot be deselected.
  row("t-1")->select();
  picker->destructiveAlertViewModel()->userDidConfirmAction();
  EXPECT_EQ(picker->selectedUserIdentifiers(), (std::set<std::string>{"t-2"}));
  // This row is disabled, and select() must respect that by itself: the call comes straight from
  // the test, with no cell in between to stop it.
  row("t-2")->select();
  EXPECT_TRUE(row("t-2")->isSelected());
  EXPECT_EQ(picker->selectionDetailText(), "1 teachers added");

  // Alan's row bound as its cell binds to it: the teacher adding themself
  // back lets Alan go, and removing Alan is one change of the row.
  const auto alan = row("t-2");
  // The order of the two steps matters. Alan can be removed only after t-1 is back, and then only
  // "selected" changes: "enabled" was already announced in the first step and stays true.
  const auto figures = lvmCheckObservableKeys({
      "LVMConcreteUserDirectoryUserViewModel",
      [&]() -> PFObservable& { return *alan; },
      LVMConcreteUserDirectoryUserViewModel::observableKeys(),
      {
          {"user", [&] { return lvm_observableValue(alan->user()); }},
          {"displayName", [&] { return lvm_observableValue(alan->displayName()); }},
          {"selected", [&] { return PFValue(alan->isSelected()); }},
          {"enabled", [&] { return PFValue(alan->isEnabled()); }},
      },
      {
          {"the teacher adds themself back", {}, [&] { row("t-1")->select(); }, {"enabled"}},
          {"the teacher removes Alan", {}, [&] { alan->select(); }, {"selected"}},
      },
  });
  EXPECT_EQ(picker->selectedUserIdentifiers(), (std::set<std::string>{"t-1"}));
  RecordProperty("observableKeys", static_cast<int>(figures.keys));
}


// The directory's record of a teacher may be newer than the class's: another
// given or family name or ID, so it sorts elsewhere among the selected.
TEST_F(LVMFixedDirectoryPickerTest, DeselectingATeacherWhoseRecordChangedRemovesThatTeacher) {
  struct Case {
    const char* what;
    std::function<void(MXKStudent&)> change;
  };
  // Each case changes one field of the record and leaves the identifier t-2 alone, so a failure
  // points at the field on which the removal wrongly depends.
  const std::vector<Case> cases = {
      {"another given name", [](MXKStudent& user) { user.setGivenName("Zed"); }},
      {"another family name", [](MXKStudent& user) { user.setFamilyName("Aaron"); }},
      {"another ID", [](MXKStudent& user) { user.setVorelID(std::string("zz@school.example")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The records are made anew in each round, so a change made for one case does not carry over
    // into the next.
    auto me = lvmUser("t-1", "Grace", "Hopper");
    auto other = lvmUser("t-2", "Alan", "Turing");
    auto third = lvmUser("t-3", "Ada", "Lovelace");
    // The change is made to a copy. The picker then starts with the class's old record as selected
    // while the directory lists the new one, two different objects for the same teacher.
    auto listed = other->copy();
    c.change(*listed);
    auto directory = std::make_shared<LVMFixedUserDirectory>(std::vector<std::shared_ptr<MXKStudent>>{me, listed, third});
    auto picker = LVMConcreteUserDirectoryViewModel::mentorixViewModel(directory, {me, other, third}, me, {});
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(waitFor([&] { return picker->isAtBottomOfUserList(); }));
    std::shared_ptr<LVMConcreteUserDirectoryUserViewModel> row;
    for (const auto& item : picker->itemViewModels())
      if (auto user = item->userViewModel(); user && user->identifier() == "t-2") row = user;
    ASSERT_NE(row, nullptr);
    // The row shows as selected although its record differs from the selected one, so the two are
    // matched by identifier and not by name or ID.
    ASSERT_TRUE(row->isSelected());

    row->select();
    EXPECT_FALSE(row->isSelected());
    // Finding the teacher by sort position would fail here: with the family name "Aaron" the
    // listed record no longer sorts where "Turing" stands among the selected. The removal could
    // then miss, or take t-1 or t-3 instead.
    EXPECT_EQ(picker->selectedUserIdentifiers(), (std::set<std::string>{"t-1", "t-3"}));
    std::set<std::string> selected;
    // The selected items are checked as well as the identifiers. If the two disagreed, the row
    // would look deselected while the old record was still among the selected items.
    for (const auto& item : picker->selectedUserItems()) selected.insert(item->identifier());
    EXPECT_EQ(selected, (std::set<std::string>{"t-1", "t-3"}));
    EXPECT_EQ(picker->selectionDetailText(), "2 teachers added");
  }
}

}  // namespace
