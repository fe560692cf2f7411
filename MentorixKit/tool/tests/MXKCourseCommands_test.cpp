// The course commands, the course options and the life-cycle command, run
// in-process against the daemon's request table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/daemon/MXKDaemon.h"
#include "MentorixKit/tool/MXKCourseArguments.h"
#include "MentorixKit/tool/MXKFetchMentorixCoursesCommand.h"
#include "MentorixKit/tool/tests/MXKToolTestSupport.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
// Runs whole command lines through the tool and checks three things: the exit status, the two
// output streams and the state left in the daemon's catalog. The fixture creates courses through
// the tool itself, but looks them up directly in the shared daemon, so a fault in the fetch
// command cannot hide one in create or update. Across the tests, status 0 means success, 1 a
// request that could not be fulfilled and 2 arguments refused before anything is sent. Courses may
// remain from other tests, so listings are searched for one identifier and not compared whole.
class MXKCourseCommandsTest : public MXKToolTest {
 protected:
  // A new course through the tool; its identifier.
  std::string create(const std::vector<std::string>& options) {
    // The options follow the fixed words, so create({"-n", "Kept"}) runs "mxk c create -n Kept".
    LSKToolArgumentList line{"mxk", "c", "create"};
    line.insert(line.end(), options.begin(), options.end());
    auto run = MXKToolTest::run(line);
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    std::string identifier = run.standardOutput;
    // One trailing newline is dropped. The parse that follows then proves that the rest of the
    // output is an identifier and nothing else.
    if (!identifier.empty() && identifier.back() == '\n') identifier.pop_back();
    EXPECT_TRUE(FWFControlGroupIdentifier::initWithString(identifier)) << run.standardOutput;
    return identifier;
  }

  // Null means either that the text does not parse as an identifier or that the catalog has no
  // such course.
  static std::shared_ptr<MXKCourse> stored(const std::string& identifier) {
    auto parsed = FWFControlGroupIdentifier::initWithString(identifier);
    return parsed ? MXKDaemon::sharedDaemon()->courseCatalogController()->courseWithIdentifier(*parsed) : nullptr;
  }
};
}  // namespace

TEST_F(MXKCourseCommandsTest, CreateListUpdateAndDeleteACourse) {
  const auto id = create({"-n", "Algebra", "-s", "Period 2", "-c", "Purple", "-i", "owl"});
  auto course = stored(id);
  ASSERT_TRUE(course);
  EXPECT_EQ(course->courseName(), "Algebra");
  EXPECT_EQ(course->courseSubtitle(), "Period 2");
  EXPECT_EQ(course->courseBackgroundName(), MXKCourseBackground::purpleBackground()->backgroundName());
  EXPECT_EQ(course->courseMascotImageName(), "owl");

  // Plain: one identifier per line.
  auto plain = MXKToolTest::run({"mxk", "c", "fetch"});
  ASSERT_EQ(plain.status, 0) << plain.standardError;
  // The newline put in front lets the first line match like the others, so the identifier must
  // fill a whole line wherever it stands in the list.
  EXPECT_NE(("\n" + plain.standardOutput).find("\n" + id + "\n"), std::string::npos) << plain.standardOutput;

  // Verbose: the three-column table.
  auto verbose = MXKToolTest::run({"mxk", "c", "fetch", "-v"});
  ASSERT_EQ(verbose.status, 0) << verbose.standardError;
  // rfind with position 0 can match at the start alone, so this is a prefix test. The other tests
  // here use the same form.
  EXPECT_EQ(verbose.standardOutput.rfind("Course Identifier", 0), 0u) << verbose.standardOutput;
  EXPECT_NE(verbose.standardOutput.find("Enrolled Student Count"), std::string::npos);
  // The spacing is part of the match, so a change of column width or gap fails here. The 0 is the
  // enrolled count of a course created without students.
  EXPECT_NE(verbose.standardOutput.find(id + "  Algebra      0"), std::string::npos) << verbose.standardOutput;

  // JSON: the course dictionaries under "Courses".
  auto json = MXKToolTest::run({"mxk", "c", "fetch", "-json"});
  ASSERT_EQ(json.status, 0) << json.standardError;
  auto parsed = PFJSON::parse(json.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed && parsed->contains("Courses")) << json.standardOutput;
  bool found = false;
  for (const auto& entry : *(*parsed)["Courses"].arrayValue()) {
    // Entries of other courses are skipped, and the flag shows afterwards that this one was met at
    // all.
    if (entry["Identifier"] != PFValue(id)) continue;
    found = true;
    EXPECT_EQ(entry, PFValue::dictionary({{"Identifier", id}, {"Name", "Algebra"}, {"StudentIdentifiers", PFValue::array({})}}));
  }
  EXPECT_TRUE(found) << json.standardOutput;

  // One course by identifier: its dictionary, even with "-v".
  auto one = MXKToolTest::run({"mxk", "c", "fetch", id, "-v"});
  ASSERT_EQ(one.status, 0) << one.standardError;
  // A single course is printed as the bare dictionary, without the "Courses" wrapper of the list.
  EXPECT_EQ(PFJSON::parse(one.standardOutput, 0, nullptr),
            PFValue::dictionary({{"Identifier", id}, {"Name", "Algebra"}, {"StudentIdentifiers", PFValue::array({})}}));

  // Kept from before both updates, to be compared once the accepted one has run.
  auto location = course->location();
  // A class keeps its location: "-l" is refused rather than ignored, and
  // nothing changes.
  auto moved = MXKToolTest::run({"mxk", "update", id, "-n", "Geometry", "-l", "somewhere"});
  EXPECT_EQ(moved.status, 2);
  EXPECT_NE(moved.standardError.find("cannot be changed"), std::string::npos) << moved.standardError;
  // The refusal covers the whole line: the valid "-n Geometry" beside "-l" is not applied either.
  EXPECT_EQ(stored(id)->courseName(), "Algebra");

  // Update: given options change, the others stay.
  auto update = MXKToolTest::run({"mxk", "update", id, "-n", "Geometry"});
  ASSERT_EQ(update.status, 0) << update.standardError;
  EXPECT_EQ(update.standardOutput, "");
  // Read again from the catalog, so the checks hold whether the update changed the earlier object
  // or put a new one in its place.
  course = stored(id);
  ASSERT_TRUE(course);
  EXPECT_EQ(course->courseName(), "Geometry");
  EXPECT_EQ(course->courseSubtitle(), "Period 2");
  EXPECT_EQ(course->location(), location);

  auto remove = MXKToolTest::run({"mxk", "d", id});
  ASSERT_EQ(remove.status, 0) << remove.standardError;
  EXPECT_FALSE(stored(id));

  // The identifier is still well formed, so the arguments pass and the lookup is what fails:
  // status 1 and no usage text, unlike the status 2 of a malformed one.
  auto gone = MXKToolTest::run({"mxk", "c", "fetch", id});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.standardError, "Course not found\n");
  EXPECT_EQ(gone.standardOutput, "");
}

TEST_F(MXKCourseCommandsTest, ArgumentsThatDoNotFitSendNothingAndSayWhyBeforeTheUsage) {
  // A real course, so that rows using its identifier fail for the reason they name and not for an
  // unknown class. It must be created before the next line, where a local string called create
  // hides the fixture's method.
  const auto id = create({"-n", "Usage"});
  const std::string create = "usage: lessonary mxk c create -n className [-s classSubtitle]";
  const std::string update = "usage: lessonary mxk updateCourse <classIdentifier> [-n className]";
  const std::string fetch = "usage: lessonary mxk c fetch [classIdentifier] [-v | --json]";
  const std::string aux = "usage: lessonary mxk c aux <classIdentifier>";
  const std::string remove = "usage: lessonary mxk deleteCourse <classIdentifier>";
  struct Case {
    LSKToolArgumentList line;
    std::string reason;  // the first line of the error output
    std::string usage;   // the start of the second
  };
  // The word is quoted as it was typed: "Teal" is expected back with its capital, not in lower
  // case.
  const auto kNoColour = [](const std::string& word) {
    return "'" + word + "' is not a class colour (one of: orange, red, pink, purple, blue, aqua, green, gray)";
  };
  // An option takes the word after it as its value, whatever that word looks like. In "-n -x -q"
  // the class name is therefore "-x", and "-q" is the unknown option. A "-n" at the end of the
  // line counts as missing, while "-n" with an empty string has its own reason.
  const std::vector<Case> cases{
      {{"mxk", "c", "create"}, "missing -n NAME", create},
      {{"mxk", "c", "create", "-s", "x", "-n"}, "missing -n NAME", create},
      {{"mxk", "c", "create", "-n", ""}, "the class name (-n) is empty", create},
      {{"mxk", "update", id, "-n"}, "missing an option and its value", update},
      {{"mxk", "update", id}, "missing an option and its value", update},
      {{"mxk", "update"}, "missing the class identifier", update},
      {{"mxk", "u", "not-an-identifier", "-n", "X"}, "'not-an-identifier' is not a class identifier", update},
      // An update carries no location: the option is refused, not ignored.
      {{"mxk", "update", id, "-l", "north"}, "the location of a class (-l) cannot be changed", update},
      // A colour word of none of the colours, and an option no command reads.
      {{"mxk", "c", "create", "-n", "Physics", "-c", "mauve"}, kNoColour("mauve"), create},
      {{"mxk", "update", id, "-c", "Teal"}, kNoColour("Teal"), update},
      {{"mxk", "c", "create", "-x"}, "unknown option '-x'", create},
      {{"mxk", "c", "create", "-n", "-x", "-q"}, "unknown option '-q'", create},
      {{"mxk", "update", id, "-n", "X", "--name", "Y"}, "unknown option '--name'", update},
      {{"mxk", "c", "fetch", "-w"}, "unknown option '-w'", fetch},
      {{"mxk", "c", "fetch", id, "-v", "extra"}, "too many arguments", fetch},
      {{"mxk", "c", "fetch", "not-an-identifier"}, "'not-an-identifier' is not a class identifier", fetch},
      {{"mxk", "c", "fetch", ":70000"}, "':70000' is not a class identifier", fetch},
      // With both flags "-v" stays and is read as the identifier.
      {{"mxk", "c", "fetch", "-json", "-v"}, "'-v' is not a class identifier", fetch},
      {{"mxk", "c", "aux"}, "missing the class identifier", aux},
      {{"mxk", "c", "aux", "nope"}, "'nope' is not a class identifier", aux},
      {{"mxk", "c", "aux", id, id}, "too many arguments", aux},
      {{"mxk", "delete"}, "missing the class identifier", remove},
      {{"mxk", "dc", id, id}, "too many arguments", remove},
      {{"mxk", "delete", "not-an-identifier"}, "'not-an-identifier' is not a class identifier", remove},
  };
  for (const auto& c : cases) {
    auto run = MXKToolTest::run(c.line);
    EXPECT_EQ(run.status, 2) << c.line.back();
    EXPECT_EQ(run.standardOutput, "") << c.line.back();
    auto lines = MXKToolLines(run.standardError);
    // Stops the test here when there are fewer than two lines, since both are indexed below.
    ASSERT_GE(lines.size(), 2u) << c.line.back() << ": " << run.standardError;
    EXPECT_EQ(lines[0], c.reason) << c.line.back();
    EXPECT_EQ(lines[1].rfind(c.usage, 0), 0u) << c.line.back() << ": " << run.standardError;
  }
  // Kept out of the table because its message has another form: the text about arguments opens the
  // output, and no usage line is checked.
  auto activity = MXKToolTest::run({"mxk", "lc", "aa", "now"});
  EXPECT_EQ(activity.status, 2);
  EXPECT_EQ(activity.standardError.rfind("This command takes no arguments", 0), 0u) << activity.standardError;
  // Nothing reached the daemon: the course is as created.
  auto course = stored(id);
  ASSERT_TRUE(course);
  EXPECT_EQ(course->courseName(), "Usage");
}

TEST_F(MXKCourseCommandsTest, HelpPrintsTheUsageAndSendsNothing) {
  const auto id = create({"-n", "Kept"});
  // The help flag is tried after the identifier, before it, and behind an update that would
  // otherwise be valid.
  for (const LSKToolArgumentList& line : std::vector<LSKToolArgumentList>{
           {"mxk", "delete", id, "--help"}, {"mxk", "d", "-h", id}, {"mxk", "update", id, "-n", "Gone", "--help"}}) {
    auto run = MXKToolTest::run(line);
    EXPECT_EQ(run.status, 0) << line[1];
    EXPECT_EQ(run.standardError, "") << line[1];
    EXPECT_EQ(run.standardOutput.rfind("usage: lessonary mxk ", 0), 0u) << run.standardOutput;
  }
  auto course = stored(id);
  ASSERT_TRUE(course) << "delete --help deleted the course";
  // The name shows that the update with "-n Gone" was not carried out, as the lookup above shows
  // for the two deletes.
  EXPECT_EQ(course->courseName(), "Kept");
}

TEST_F(MXKCourseCommandsTest, DaemonRefusalsAreErrorsWithStatusOne) {
  // The identifier is well formed but names no course made here, so the line passes the argument
  // checks and the refusal comes from the daemon. That gives status 1 and a single "Error: " line
  // without the usage.
  auto run = MXKToolTest::run({"mxk", "update", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F:999", "-n", "X"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardError.rfind("Error: ", 0), 0u) << run.standardError;
  EXPECT_EQ(MXKToolLines(run.standardError).size(), 1u) << "one line: " << run.standardError;
  EXPECT_EQ(run.standardOutput, "");
}

TEST_F(MXKCourseCommandsTest, AuxiliaryInfoPrintsJSON) {
  const auto id = create({"-n", "Aux"});
  auto run = MXKToolTest::run({"mxk", "c", "aux", id, "-json"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  auto parsed = PFJSON::parse(run.standardOutput, 0, nullptr);
  // Just the outer shape is checked: the output has to parse, and to a dictionary.
  ASSERT_TRUE(parsed && parsed->isDictionary()) << run.standardOutput;
}

// Parses option lists directly, so it needs neither the fixture nor a daemon.
TEST(MXKCourseArguments, OptionValuesAndBackgroundWords) {
  MXKCourseArguments options({"-n", "Math", "-s", "Sub", "-d", "About", "-c", "Orange", "-i", "owl", "-l", "L1"});
  EXPECT_EQ(options.courseName(), "Math");
  EXPECT_EQ(options.courseSubtitle(), "Sub");
  EXPECT_EQ(options.courseDescription(), "About");
  EXPECT_EQ(options.courseMascotImageName(), "owl");
  EXPECT_EQ(options.locationIdentifier(), "L1");
  const auto orange = MXKCourseBackground::orangeBackground()->backgroundName();
  EXPECT_EQ(options.courseBackgroundName(), orange);
  // Colour words are matched without regard to case: "Orange" and "orange" give the same
  // background, and "GRAY" below is accepted.
  EXPECT_EQ(MXKCourseArguments({"-c", "orange"}).courseBackgroundName(), orange);
  // An unknown colour reads as no background, just as an absent "-c" does. The refusal is what
  // tells the two apart, so a command has to look at it before it uses the values.
  EXPECT_EQ(MXKCourseArguments({"-c", "teal"}).courseBackgroundName(), std::nullopt);
  EXPECT_NE(MXKCourseArguments({"-c", "teal"}).refusal(), std::nullopt);
  EXPECT_EQ(MXKCourseArguments({"-c", "GRAY"}).refusal(), std::nullopt);
  EXPECT_EQ(options.refusal(), std::nullopt);
  EXPECT_EQ(MXKCourseArguments({"-n"}).courseName(), std::nullopt);
  EXPECT_EQ(MXKCourseArguments({}).courseBackgroundName(), std::nullopt);
}

TEST_F(MXKCourseCommandsTest, AssertActivityHoldsTheAssertionUntilInterrupted) {
  const auto& manager = MXKDaemon::sharedDaemon()->lessonaryManager();
  // The daemon is shared, so the test counts from the present value and does not assume zero.
  const auto before = manager->activityAssertionCount();
  bool sawAssertion = false;
  // The callback answers false until the count stands one above the start, then interrupts the
  // host and answers true. Interrupting earlier could end the command before it held the
  // assertion.
  auto run = MXKToolTest::run({"mxk", "lc", "aa"}, [&](LSKToolHost& host) {
    if (manager->activityAssertionCount() != before + 1) return false;
    sawAssertion = true;
    host.interrupt();
    return true;
  });
  // Without this flag, a command that returned at once with status 0 would pass the checks below.
  EXPECT_TRUE(sawAssertion);
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.standardError, "");
  // The count is waited for, not read once, because the release may reach the daemon after the
  // command has returned.
  EXPECT_TRUE(PFRunMainLoopUntil([&] { return manager->activityAssertionCount() == before; }));
}
