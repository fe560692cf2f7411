// The school-directory commands run as typed: the searches page through the
// process's daemon (its in-memory directory of 150 users) or through a
// stand-in daemon where a test needs other pages; the teacher update and the
// enrolment of students change the daemon's real catalog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKLocation.h"
#include "MentorixKit/catalog/MXKRequestPerformerBackedUserDirectoryIterator.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"
#include "platform/foundation/PFJSON.h"
#include "platform/lessonarykit/LSKError.h"

namespace {

using Strings = std::vector<std::string>;


// Everything is derived from the index, so a printed line tells which user it came from: user(7)
// has the identifier "u7", the display name "User 7" and the names "Given7" and "Family7".
std::shared_ptr<MXKStudent> user(int index) {
  auto student = std::make_shared<MXKStudent>("u" + std::to_string(index));
  student->setGivenName("Given" + std::to_string(index));
  student->setFamilyName("Family" + std::to_string(index));
  student->setDisplayName("User " + std::to_string(index));
  return student;
}

class SchoolDirectoryCommandsTest : public MXKToolTest {
 protected:
  void SetUp() override {
    MXKToolTest::SetUp();
    controller = MXKDaemon::sharedDaemon()->courseCatalogController();
  }

  // Either list may be empty, which one of the teacher update cases uses for a class without
  // teachers. The identifier comes from the catalog, so a test can add one course after another.
  std::shared_ptr<MXKCourse> addCourse(Strings teachers, Strings students = {}) {
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), "adhoc.");
    course->setCourseName("Chemistry");
    course->setMentorixIdentifiers(teachers);
    course->setStudentIdentifiers(students);
    controller->upsertCourse(course);
    return course;
  }

  // Reads the course afresh from the catalog by its identifier, so checks see what a command
  // stored and not the object the test passed in.
  std::shared_ptr<MXKCourse> stored(const std::shared_ptr<MXKCourse>& course) {
    return controller->courseWithIdentifier(*course->courseIdentifier());
  }

  // A directory of `count` users answered in pages of the requested size;
  // with `failingPage` (counted from 1) that page answers an error.
  void serveDirectory(const std::shared_ptr<MXKFakeDaemon>& daemon, int count, int failingPage = 0) {
    // A search takes two kinds of request. The first opens it and gets a session identifier
    // through a notification; each later one fetches the next page. The handlers outlive this
    // function, so the page counter and the search they work on are held in shared pointers.
    auto session = PFUUID::UUID();
    auto page = std::make_shared<int>(0);
    auto search = std::make_shared<std::shared_ptr<MXKSearchDirectoryRequest>>();
    daemon->on("MXKSearchDirectoryRequest", [session, search](MXKFakeDaemonTask& task) {
      *search = std::dynamic_pointer_cast<MXKSearchDirectoryRequest>(task.request());
      // The search is answered with a notification and its task is not ended here. The session
      // identifier in it is what lets the caller go on to ask for pages.
      task.postNotificationWithName(MXKDirectorySearchSessionNotification,
                                    {{MXKDirectorySearchSessionIdentifier, PFValue(session)}});
    });
    daemon->on("MXKAdvanceDirectorySearchRequest", [count, failingPage, page, search](MXKFakeDaemonTask& task) {
      // Counting up first makes the first page number 1, so the default failingPage of 0 matches
      // no page. The counter is not set back by a new search, so one served directory is good for
      // one walk.
      ++*page;
      if (*page == failingPage)
        return task.endOperationWithError(PFError::errorWithDomain("DirectoryDomain", 77));
      // The page size is taken from the search that was stored by the other handler, so a search
      // has to come before the first page request.
      const auto size = static_cast<int>((*search)->pageSize());
      std::vector<std::shared_ptr<MXKStudent>> users;
      // With 250 users and pages of 100, page 3 runs from 200 up to min(250, 300) and holds 50
      // users. Page 4 would start at 300, beyond the end, so the loop adds nothing and the empty
      // page tells the caller to stop.
      for (int i = (*page - 1) * size; i < std::min(count, *page * size); ++i) users.push_back(user(i));
      auto result = std::make_shared<MXKAdvanceDirectorySearchResultObject>();
      result->setStudents(users);
      task.endOperationWithResultObject(result);
    });
    // The fixture shares the slot and not its present content, which is still null. A test sees
    // the request once the command has sent it.
    lastSearch = search;
  }

  std::shared_ptr<MXKCourseCatalogController> controller;
  std::shared_ptr<std::shared_ptr<MXKSearchDirectoryRequest>> lastSearch;
};

// Runs against the directory of the process's daemon: without a text its 150 users are listed one
// to a line, and with a text the listing narrows to the matching ones.
TEST_F(SchoolDirectoryCommandsTest, StudentSearchListsTheWholeDirectoryOfTheDaemon) {
  auto run = MXKToolTest::run({"mxk", "vsm", "ssd"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(MXKToolLines(run.standardOutput).size(), 150u);

  // The last remaining argument is the search text; JSON wins over verbose.
  run = MXKToolTest::run({"mxk", "vsm", "ssd", "-v", "ignored", "Dunmore", "-json"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  auto parsed = PFJSON::parse(run.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed && parsed->arrayValue()) << run.standardOutput;
  // Of the 150 users 15 match. The count is checked besides the names, since the loop below would
  // also pass on an empty list.
  ASSERT_EQ(parsed->arrayValue()->size(), 15u);
  for (const auto& entry : *parsed->arrayValue())
    EXPECT_EQ(*entry.dictionaryValue()->at("familyName").stringValue(), "Dunmore");

  run = MXKToolTest::run({"mxk", "vsm", "ssd", "-v", "Dunmore"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  for (const auto& line : MXKToolLines(run.standardOutput))
    EXPECT_NE(line.find(": givenName="), std::string::npos) << line;
  // The verbose line puts the names and the Vorel ID behind the identifier; this looks for the
  // matching part in the middle of the line, so it does not depend on which user comes first.
  EXPECT_NE(run.standardOutput.find(", familyName=Dunmore, vorelID="), std::string::npos) << run.standardOutput;
}

// The flags are taken out before the arguments are counted, so they may stand before, between or
// after the course and the search text.
TEST_F(SchoolDirectoryCommandsTest, TeacherSearchTakesACourseAndAtMostOneSearchText) {
  auto course = addCourse({"T1"});
  const auto id = course->courseIdentifier()->stringValue();
  // The output flags do not count as arguments.
  auto run = MXKToolTest::run({"mxk", "vsm", "smd", "-json", id, "-v", "Dunmore"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  auto parsed = PFJSON::parse(run.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed && parsed->arrayValue()) << run.standardOutput;
  EXPECT_EQ(parsed->arrayValue()->size(), 15u);

  // No argument, three arguments, and flags alone, which count as none once they are taken out.
  // Each must give the usage text with status 2 and leave the standard output empty.
  for (const Strings& arguments : {Strings{}, Strings{id, "Dunmore", "extra"}, Strings{"-json", "-v"}}) {
    Strings line{"mxk", "vsm", "smd"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    run = MXKToolTest::run(line);
    EXPECT_EQ(run.status, 2) << arguments.size();
    EXPECT_NE(run.standardError.find("<class-identifier> [--json] [-v] [<searchString>]"), std::string::npos)
        << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
  }
}

// Three pages with users have to be joined in order. The first and last lines show that nothing is
// lost or swapped at either end, and the stored request shows which options the search was sent
// with.
TEST_F(SchoolDirectoryCommandsTest, SearchReadsEveryPageInTurn) {
  auto daemon = MXKFakeDaemon::make();
  serveDirectory(daemon, 250);
  auto run = daemon->run({"mxk", "vsm", "ssd", "Al"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  auto printed = MXKToolLines(run.standardOutput);
  ASSERT_EQ(printed.size(), 250u);
  EXPECT_EQ(printed.front(), "User 0");
  EXPECT_EQ(printed.back(), "User 249");
  // Pages of 100, 100, 50, then the empty one that ends the walk.
  const auto sent = daemon->receivedClassNames();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "MXKAdvanceDirectorySearchRequest"), 4);
  ASSERT_NE(*lastSearch, nullptr);
  EXPECT_EQ((*lastSearch)->pageSize(), 100);
  EXPECT_TRUE((*lastSearch)->isGivenNameSortedFirst());
  EXPECT_FALSE((*lastSearch)->isSearchingForMentorixs());
  EXPECT_EQ((*lastSearch)->searchString(), "Al");
}

// Page 3 fails after 200 users have already arrived, and still none of them may be printed. The
// command therefore has to hold its output back until the walk has ended well.
TEST_F(SchoolDirectoryCommandsTest, AnErrorOnAPagePrintsOnlyTheError) {
  auto daemon = MXKFakeDaemon::make();
  serveDirectory(daemon, 250, 3);
  auto run = daemon->run({"mxk", "vsm", "smd", "not-a-course"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError.rfind("Error: ", 0), 0u) << run.standardError;
  EXPECT_NE(run.standardError.find("DirectoryDomain"), std::string::npos) << run.standardError;
  // An unparsable course searches the teachers without one.
  ASSERT_NE(*lastSearch, nullptr);
  EXPECT_TRUE((*lastSearch)->isSearchingForMentorixs());
  EXPECT_EQ((*lastSearch)->courseIdentifier(), nullptr);
  // The sole argument is in the place of the course. It is not used as the search text when it
  // fails to parse, so the search goes out with neither.
  EXPECT_EQ((*lastSearch)->searchString(), std::nullopt);
}

TEST_F(SchoolDirectoryCommandsTest, LookupAndLocationsPrintTheirRecords) {
  auto daemon = MXKFakeDaemon::make();
  daemon->on("MXKLookupStudentsRequest", [](MXKFakeDaemonTask& task) {
    auto result = std::make_shared<MXKLookupStudentsResultObject>();
    // Both users come back whatever was looked up. That is why the case that asks for u1 alone
    // still expects two lines: the command prints the records of the reply and does not filter
    // them by its arguments.
    result->setStudentsByIdentifier(std::map<std::string, std::shared_ptr<MXKStudent>>{{"u1", user(1)}, {"u2", user(2)}});
    task.endOperationWithResultObject(result);
  });
  daemon->on("MXKFetchVSMLocationsRequest", [](MXKFakeDaemonTask& task) {
    auto result = std::make_shared<MXKFetchVSMLocationsResultObject>();
    result->setLocations(std::vector{std::make_shared<MXKLocation>("North Campus", "loc-1"),
                                     std::make_shared<MXKLocation>("South", "loc-2")});
    task.endOperationWithResultObject(result);
  });

  // A command line and the exact output it must give; the status is 0 for all of them.
  struct Case {
    Strings line;
    std::string output;
  };
  // Covers the plain and the verbose form of both commands. The users have no Vorel ID, so it
  // prints as "-", and the surplus argument of the last case must not change the output.
  const std::vector<Case> cases{
      {{"mxk", "vsm", "ls", "u1", "u2"}, "User 1\nUser 2\n"},
      {{"mxk", "vsm", "ls", "-v", "u1"},
       "u1: givenName=Given1, familyName=Family1, vorelID=-\nu2: givenName=Given2, familyName=Family2, "
       "vorelID=-\n"},
      {{"mxk", "vsm", "fl"}, "loc-1: North Campus\nloc-2: South\n"},
      {{"mxk", "vsm", "fl", "-v", "ignored"}, "loc-1: name=North Campus\nloc-2: name=South\n"},
  };
  for (const auto& c : cases) {
    auto run = daemon->run(c.line);
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, c.output) << c.line.back();
  }
  // With both flags given JSON wins, as in the student search, and the array keeps the order of
  // the reply: index 1 is "South".
  auto run = daemon->run({"mxk", "vsm", "fl", "-json", "-v"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  auto parsed = PFJSON::parse(run.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed && parsed->arrayValue()) << run.standardOutput;
  ASSERT_EQ(parsed->arrayValue()->size(), 2u);
  EXPECT_EQ(*parsed->arrayValue()->at(1).dictionaryValue()->at("name").stringValue(), "South");

  // A lookup needs an identifier; without one nothing is sent.
  const auto sent = daemon->received().size();
  // The flag does not count as an identifier, so the line is refused. The number of requests was
  // noted just before, because the daemon has already received those of the runs above.
  run = daemon->run({"mxk", "vsm", "ls", "-json"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(daemon->received().size(), sent);
}

// Both lines are well formed, so the refusal comes from the daemon and not from the argument
// check: status 1 with an "Error: " text, where a bad command line would give 2 with the usage.
TEST_F(SchoolDirectoryCommandsTest, TheDaemonsRefusalIsReportedWithStatusOne) {
  // The ad hoc catalog of the process's daemon has no school directory.
  for (const Strings& line : {Strings{"mxk", "vsm", "fl"}, Strings{"mxk", "vsm", "ls", "u1"}}) {
    auto run = MXKToolTest::run(line);
    EXPECT_EQ(run.status, 1) << line.back();
    EXPECT_EQ(run.standardError.rfind("Error: ", 0), 0u) << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
  }
}

TEST_F(SchoolDirectoryCommandsTest, TeacherUpdateAddsRemovesAndKeepsEachTeacherOnce) {
  // The teachers of a new course, the arguments put after its identifier, and the teachers
  // expected in the end. The text names the case in a failure message.
  struct Case {
    const char* what;
    Strings before;
    Strings arguments;
    Strings after;  // sorted
  };
  // In the third case T1 and T2 gain T3, then T3 and T2 are removed and T1 remains. In the fourth
  // "stray" comes before any flag and is dropped, and "--remove" is followed at once by "--add",
  // so it removes nothing.
  const std::vector<Case> cases{
      {"only the course: unchanged", {"T2", "T1"}, {}, {"T1", "T2"}},
      {"add one, and one already there", {"T1"}, {"--add", "T2", "T1"}, {"T1", "T2"}},
      {"remove wins over add", {"T1", "T2"}, {"--add", "T3", "--remove", "T3", "T2"}, {"T1"}},
      {"other arguments ignored", {"T1"}, {"stray", "--remove", "--add", "T4"}, {"T1", "T4"}},
      {"a class without teachers, nothing asked: unchanged", {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a course of its own, so the changes of one do not carry over into the next.
    auto course = addCourse(c.before);
    Strings line{"mxk", "vsm", "ucm", course->courseIdentifier()->stringValue()};
    line.insert(line.end(), c.arguments.begin(), c.arguments.end());
    auto run = MXKToolTest::run(line);
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
    // A course without a teacher list and one with an empty list are treated alike here. Sorting
    // follows because the order of the teachers is not part of what is tested.
    auto teachers = stored(course)->mentorixIdentifiers().value_or(Strings{});
    std::sort(teachers.begin(), teachers.end());
    EXPECT_EQ(teachers, c.after);
  }
}

TEST_F(SchoolDirectoryCommandsTest, TeacherUpdateFailures) {
  // Well formed but in no catalog: it passes the argument check and fails in the lookup, so it
  // gives status 1 where "not-a-course" gives 2.
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 4242)->stringValue();
  auto course = addCourse({"T1", "T2"});
  const auto id = course->courseIdentifier()->stringValue();
  // The arguments after the command, a piece of the expected error text and the expected status,
  // which separates a refused change (1) from a bad command line.
  struct Case {
    Strings arguments;
    const char* inError;
    int status;  // 2: the command line does not fit
  };
  const std::vector<Case> cases{
      // An empty list would read as "keep": refused rather than a success that changes nothing.
      {{id, "--remove", "T2", "T1"}, "Error: A class keeps at least one teacher", 1},
      {{}, "<class-identifier> [--add [teacher-identifier]...", 2},
      {{"not-a-course", "--add", "T1"}, "<class-identifier> [--add [teacher-identifier]...", 2},
      {{unknown, "--add", "T1"}, "Error: No course with the identifier", 1},
  };
  for (const auto& c : cases) {
    Strings line{"mxk", "vsm", "ucm"};
    line.insert(line.end(), c.arguments.begin(), c.arguments.end());
    auto run = MXKToolTest::run(line);
    EXPECT_EQ(run.status, c.status) << c.inError;
    EXPECT_NE(run.standardError.find(c.inError), std::string::npos) << run.standardError;
  }
  // Checked once after all cases: the course still has both teachers, so the refused removal of T2
  // and T1 did not take out one of them before it failed.
  auto teachers = stored(course)->mentorixIdentifiers().value_or(Strings{});
  std::sort(teachers.begin(), teachers.end());
  EXPECT_EQ(teachers, (Strings{"T1", "T2"}));
}

TEST_F(SchoolDirectoryCommandsTest, AddStudentsEnrolsThem) {
  auto course = addCourse({"T1"});
  const auto id = course->courseIdentifier()->stringValue();
  // The records have to exist before the command runs, since the daemon refuses identifiers it has
  // no student for. They are given as s-b, s-a below and come back as s-a, s-b.
  for (const char* identifier : {"s-a", "s-b"}) controller->upsertStudent(std::make_shared<MXKStudent>(identifier));
  auto run = MXKToolTest::run({"mxk", "vsm", "astc", id, "s-b", "s-a"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(stored(course)->studentIdentifiers(), (Strings{"s-a", "s-b"}));  // the daemon keeps a set

  // An identifier without a student record could never be removed again:
  // refused, and nobody is enrolled.
  run = MXKToolTest::run({"mxk", "vsm", "astc", id, "s-nobody"});
  EXPECT_EQ(run.status, 1);
  // The error has to name the identifier that was refused, so that a user who typed several can
  // tell which one it was.
  EXPECT_NE(run.standardError.find("s-nobody"), std::string::npos) << run.standardError;
  EXPECT_EQ(stored(course)->studentIdentifiers(), (Strings{"s-a", "s-b"}));

  // Too few arguments or a course that does not parse send nothing.
  for (const Strings& arguments : {Strings{id}, Strings{"not-a-course", "s-c"}}) {
    Strings line{"mxk", "vsm", "astc"};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // Status 2 marks a line that was refused before anything was sent; the refused student above
    // gave 1, because there the daemon was asked.
    EXPECT_EQ(MXKToolTest::run(line).status, 2);
  }
  EXPECT_EQ(stored(course)->studentIdentifiers(), (Strings{"s-a", "s-b"}));  // the daemon keeps a set
}

}  // namespace
