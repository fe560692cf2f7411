// Every course, school-directory, roster, enrolment and ad hoc teacher
// command of the real lessonary program against the real mentorixd-varnix,
// as a teacher meets them on a fresh home: in ad hoc mode (no school
// directory) and in school-directory mode (the school's roster file). Both
// programs run outside the test mode, so the daemon reads the home's files
// as it does for a user. Each command must end within a few seconds with the
// status it should.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"

namespace {
using Strings = std::vector<std::string>;

// A command that hangs is caught by this bound; it is generous because a
// sanitizer build of the tool can take several seconds just to start on a
// loaded machine.
constexpr double kCommandBound = 60.0;

// A school: two sites (north is managed by the signed-in teacher t-1), a
// second teacher, three students and one class.
const char* kRoster = R"json({
  "version": 1,
  "organization": {"name": "Hillside School", "uuid": "6F1C2A3B-4D5E-4F60-8172-93A4B5C6D7E8"},
  "user": "t-1",
  "locations": [
    {"identifier": "north", "name": "North Campus", "manage": true},
    {"identifier": "south", "name": "South Campus"}
  ],
  "users": [
    {"identifier": "t-1", "givenName": "Grace", "familyName": "Hopper", "roles": ["teacher"], "locations": ["north"]},
    {"identifier": "t-2", "givenName": "Alan", "familyName": "Turing", "roles": ["teacher"], "locations": ["north"]},
    {"identifier": "s-1", "givenName": "Ada", "familyName": "Lovelace", "vorelID": "ada@hillside.example",
     "roles": ["student"], "locations": ["north"]},
    {"identifier": "s-2", "givenName": "Emmy", "familyName": "Noether", "roles": ["student"], "locations": ["north"]},
    {"identifier": "s-3", "givenName": "Carl", "familyName": "Gauss", "roles": ["student"], "locations": ["south"]}
  ],
  "courses": [
    {"identifier": "c-1", "name": "Algebra", "location": "north", "teachers": ["t-1"], "students": ["s-1"]}
  ]
})json";

struct ToolRun {
  int status;  // -1: did not end within the bound
  std::string out;
  std::string err;
};

class LessonaryCommandsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!daemon_) return;
    daemon_->signal(SIGTERM);
    EXPECT_EQ(daemon_->waitForExitStatus(), 0) << daemon_->standardError();
  }

  // The daemon on the fresh home; with `roster`, the school's roster file first.
  void startDaemon(const char* roster = nullptr) {
    if (roster) {
      const auto path = home_.path() + "/Library/SchoolDirectory/roster.json";
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::ofstream(path) << roster;
    }
    daemon_ = std::make_unique<PFTestProcess>(stem(), Strings{MXD_DAEMON_PATH}, options());
    const std::string socket = home_.path() + "/run/mentorixd.sock";
    ASSERT_TRUE(PFRunMainLoopUntil(
        [&] { return PFFileManager::defaultManager().fileExistsAtPath(socket) || daemon_->exited(); },
        PFTestProcess::kLaunchTimeout));
    ASSERT_FALSE(daemon_->exited()) << daemon_->standardError();
  }

  ToolRun lessonary(Strings arguments) {
    arguments.insert(arguments.begin(), LESSONARY_TOOL_PATH);
    PFTestProcess tool(stem(), arguments, options());
    if (!PFRunMainLoopUntil([&] { return tool.exited(); }, kCommandBound)) {
      ADD_FAILURE() << arguments[1] << " ... " << arguments.back() << " did not end within " << kCommandBound << " s";
      return ToolRun{-1, tool.standardOutput(), tool.standardError()};
    }
    return ToolRun{tool.waitForExitStatus(), tool.standardOutput(), tool.standardError()};
  }

  // A command that must succeed; its output.
  std::string succeed(const Strings& arguments) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 0) << join(arguments) << ": " << run.err;
    EXPECT_EQ(run.err, "") << join(arguments);
    return run.out;
  }

  // The class listing of a home without classes: nothing on the output a
  // script reads, the note on the error output, status 0; as JSON an empty
  // list.
  void expectNoClasses() {
    auto run = lessonary({"mxk", "c", "fetch"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "No classes.\n");
    EXPECT_EQ(json({"mxk", "c", "fetch", "--json"})["Courses"], PFValue::array({}));
  }

  // A command that must fail with one readable error line.
  void failWithError(const Strings& arguments) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 1) << join(arguments) << ": " << run.out;
    EXPECT_EQ(run.err.rfind("Error: ", 0), 0u) << join(arguments) << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << join(arguments) << ": " << run.err;
  }

  // A command whose arguments do not fit: what is wrong, then the usage.
  void failWithUsage(const Strings& arguments, const std::string& reason) {
    auto run = lessonary(arguments);
    EXPECT_EQ(run.status, 2) << join(arguments);
    EXPECT_EQ(run.out, "") << join(arguments);
    EXPECT_EQ(run.err.rfind(reason + "\nusage: lessonary ", 0), 0u) << join(arguments) << ": " << run.err;
  }

  std::string create(const Strings& options) {
    Strings line{"mxk", "c", "create"};
    line.insert(line.end(), options.begin(), options.end());
    auto out = succeed(line);
    auto id = out.substr(0, out.find('\n'));
    EXPECT_TRUE(FWFControlGroupIdentifier::initWithString(id)) << out;
    return id;
  }

  PFValue json(const Strings& arguments) {
    auto out = succeed(arguments);
    auto parsed = PFJSON::parse(out, 0, nullptr);
    EXPECT_TRUE(parsed) << join(arguments) << ": " << out;
    return parsed.value_or(PFValue());
  }

  // The student table of a course, without its two header lines.
  Strings studentRows(const Strings& arguments) {
    auto out = succeed(arguments);
    Strings rows;
    std::size_t start = 0;
    while (start < out.size()) {
      auto end = out.find('\n', start);
      rows.push_back(out.substr(start, end - start));
      start = end == std::string::npos ? out.size() : end + 1;
    }
    EXPECT_GE(rows.size(), 2u) << out;
    if (rows.size() >= 2) rows.erase(rows.begin(), rows.begin() + 2);
    return rows;
  }

  // The course with that identifier in the school's roster file, as the
  // daemon left it.
  PFValue rosterCourse(const std::string& identifier) {
    std::ifstream file(home_.path() + "/Library/SchoolDirectory/roster.json");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto roster = PFJSON::parse(text, 0, nullptr);
    if (roster && roster->isDictionary() && (*roster)["courses"].arrayValue()) {
      for (const auto& course : *(*roster)["courses"].arrayValue())
        if (course["identifier"] == PFValue(identifier)) return course;
    }
    ADD_FAILURE() << "no course " << identifier << " in the roster: " << text;
    return PFValue();
  }

  static std::string join(const Strings& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
  }

  PFTestHome home_;

 private:
  std::string stem() { return home_.path() + "/process-" + std::to_string(++processes_); }
  // Outside the test mode: the daemon reads the home's roster file, not the
  // generated directory of in-process tests.
  static PFTestProcess::Options options() { return PFTestProcess::Options{{"LESSONARY_BEING_TESTED=0"}, false}; }

  std::unique_ptr<PFTestProcess> daemon_;
  int processes_ = 0;
};
}  // namespace

// The help a user types, usage errors and errors as JSON: the tool's side,
// the same in both modes.
TEST_F(LessonaryCommandsTest, HelpUsageAndErrorsAsPeopleTypeThem) {
  startDaemon();
  for (const Strings& line : {Strings{"--help"}, Strings{"help"}, Strings{"mxk", "--help"}, Strings{"mxk", "c", "help"}}) {
    auto out = succeed(line);
    EXPECT_EQ(out.rfind("usage: lessonary ", 0), 0u) << join(line) << ": " << out;
  }
  const auto id = create({"-n", "Kept"});
  EXPECT_EQ(succeed({"mxk", "delete", id, "--help"}), "usage: lessonary mxk deleteCourse <classIdentifier>\n");
  EXPECT_EQ(json({"mxk", "c", "fetch", id})["Name"], PFValue("Kept")) << "delete --help deleted the class";

  failWithUsage({"mxk", "c", "create", "-s", "Lab"}, "missing -n NAME");
  failWithUsage({"mxk", "c", "create", "-n", ""}, "the class name (-n) is empty");
  failWithUsage({"mxk", "delete", ":70000"}, "':70000' is not a class identifier");
  failWithUsage({"mxk", "update", id, "-l", "north"}, "the location of a class (-l) cannot be changed");
  failWithUsage({"mxk", "vsm", "astc", id}, "missing a student identifier");
  failWithUsage({"mxk", "en", "accept", id}, "Must provide a course identifier and student identifier");
  failWithUsage({"mxk", "ahi", "set"}, "missing -n NAME");

  // A failure of a command that declares "-json", when asked for: a JSON object on standard output.
  auto run = lessonary({"mxk", "vsm", "astc", id, "nobody", "-json"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  auto parsed = PFJSON::parse(run.out, 0, nullptr);
  ASSERT_TRUE(parsed && parsed->isDictionary()) << run.out << run.err;
  EXPECT_TRUE((*parsed)["domain"].stringValue() && (*parsed)["code"].integerValue() && (*parsed)["message"].stringValue())
      << run.out;

  // Names from outside are printed with their control characters escaped.
  const auto hostile = create({"-n", "Evil\x1b]0;owned\x07\nForged line"});
  auto table = succeed({"mxk", "c", "fetch", "-v"});
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << table;
  EXPECT_NE(table.find(hostile + "  Evil\\x1b]0;owned\\x07\\nForged line"), std::string::npos) << table;
}

TEST_F(LessonaryCommandsTest, EveryCommandEndsInAdHocMode) {
  startDaemon();

  // The ad hoc teacher.
  auto teacher = succeed({"mxk", "ahi", "fetch"});
  ASSERT_EQ(teacher.rfind("Identifier: ", 0), 0u) << teacher;
  const auto teacherID = teacher.substr(12, teacher.find('\n') - 12);
  EXPECT_EQ(succeed({"mxk", "ahi", "set", "-n", "Ms Jones"}), "");
  EXPECT_EQ(json({"mxk", "ahi", "fetch", "-json"}), PFValue::dictionary({{"Identifier", teacherID}, {"DisplayName", "Ms Jones"}}));

  // Courses: a fresh home has none, which the listing says apart from the
  // list it prints.
  expectNoClasses();
  const auto id = create({"-n", "Chemistry", "-s", "Lab", "-c", "green"});
  EXPECT_EQ(succeed({"mxk", "c", "fetch"}), id + "\n");
  EXPECT_NE(succeed({"mxk", "c", "fetch", "-v"}).find(id + "  Chemistry"), std::string::npos);
  EXPECT_EQ(json({"mxk", "c", "fetch", "-json"})["Courses"],
            PFValue::array({PFValue::dictionary({{"Identifier", id}, {"Name", "Chemistry"}, {"StudentIdentifiers", PFValue::array({})}})}));
  EXPECT_TRUE(json({"mxk", "c", "aux", id}).isDictionary());
  EXPECT_EQ(succeed({"mxk", "update", id, "-n", "Organic Chemistry"}), "");
  EXPECT_EQ(json({"mxk", "c", "fetch", id})["Name"], PFValue("Organic Chemistry"));

  // No class is active.
  auto none = lessonary({"mxk", "students"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Error: No active course\n");

  // No school directory: the searches find nobody, and what only a
  // directory has (its sites, its records) is a clear error.
  EXPECT_EQ(succeed({"mxk", "vsm", "ssd"}), "");
  EXPECT_EQ(succeed({"mxk", "vsm", "smd", id}), "");
  failWithError({"mxk", "vsm", "fl"});
  failWithError({"mxk", "vsm", "ls", "s-1"});
  // The class's teacher list is the ad hoc teacher's own: asking for no change changes nothing.
  EXPECT_EQ(succeed({"mxk", "vsm", "ucm", id}), "");

  // Enrolment of identifiers without a student record is refused, so
  // nothing is left that cannot be removed.
  failWithError({"mxk", "vsm", "astc", id, "s-1"});
  EXPECT_TRUE(studentRows({"mxk", "students", id}).empty());
  EXPECT_TRUE(studentRows({"mxk", "students", id, "-v"}).empty());

  // The test aid: a student with bloated certificates joins the class, and
  // leaves it as any student does.
  const auto injected = succeed({"id", "ibs", id, "3", "BOTH"});
  auto enrolled = json({"mxk", "c", "fetch", id})["StudentIdentifiers"];
  ASSERT_TRUE(enrolled.arrayValue() && enrolled.arrayValue()->size() == 1u) << PFFormat("%@", enrolled);
  const auto bloated = *enrolled.arrayValue()->at(0).stringValue();
  EXPECT_EQ(injected.rfind("Student Identifier: " + bloated + "\n", 0), 0u) << injected;
  auto bloatedRows = studentRows({"mxk", "students", id, "-v"});
  ASSERT_EQ(bloatedRows.size(), 1u);
  EXPECT_NE(bloatedRows[0].find("Bloated: " + bloated), std::string::npos) << bloatedRows[0];
  failWithUsage({"id", "ibs", id, "0", "active"}, "Must provide a prefix count that is greater than 0");
  failWithError({"id", "ibs", FWFControlGroupIdentifier(PFUUID::UUID(), 7).stringValue(), "1", "active"});
  EXPECT_EQ(succeed({"mxk", "en", "rsfc", id, bloated}), "");
  EXPECT_EQ(json({"mxk", "c", "fetch", id})["StudentIdentifiers"], PFValue::array({}));

  // No request to leave the class is pending.
  failWithError({"mxk", "en", "accept", id, "s-1"});
  failWithError({"mxk", "en", "deny", id, "s-1"});
  failWithError({"mxk", "en", "rsfc", id, "s-1"});

  EXPECT_EQ(succeed({"mxk", "delete", id}), "");
  auto gone = lessonary({"mxk", "c", "fetch", id});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "Course not found\n");
  expectNoClasses();
}

TEST_F(LessonaryCommandsTest, EveryCommandEndsInSchoolDirectoryMode) {
  startDaemon(kRoster);

  // The directory as the school exported it.
  EXPECT_EQ(succeed({"mxk", "vsm", "fl"}), "north: North Campus\n");
  EXPECT_EQ(json({"mxk", "vsm", "fl", "-json"}),
            PFValue::array({PFValue::dictionary({{"identifier", "north"}, {"name", "North Campus"}})}));
  EXPECT_EQ(succeed({"mxk", "vsm", "ls", "s-1"}), "Ada Lovelace\n");
  EXPECT_EQ(succeed({"mxk", "vsm", "ls", "-v", "s-2"}), "s-2: givenName=Emmy, familyName=Noether, vorelID=-\n");
  auto students = succeed({"mxk", "vsm", "ssd"});
  EXPECT_NE(students.find("Ada Lovelace\n"), std::string::npos) << students;
  EXPECT_NE(succeed({"mxk", "vsm", "ssd", "Noether"}).find("Emmy Noether"), std::string::npos);

  // The school's class is listed with its student.
  auto listed = json({"mxk", "c", "fetch", "-json"})["Courses"];
  ASSERT_TRUE(listed.arrayValue() && listed.arrayValue()->size() == 1u) << PFFormat("%@", listed);
  const auto algebra = *listed.arrayValue()->at(0)["Identifier"].stringValue();
  EXPECT_EQ(listed.arrayValue()->at(0)["StudentIdentifiers"], PFValue::array({"s-1"}));
  auto rows = studentRows({"mxk", "students", algebra});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].find("NO"), std::string::npos) << rows[0];
  auto teachers = succeed({"mxk", "vsm", "smd", algebra});
  EXPECT_NE(teachers.find("Grace Hopper"), std::string::npos) << teachers;
  // Removing the class's only teacher is refused and changes nothing.
  failWithError({"mxk", "vsm", "ucm", algebra, "--remove", "t-1"});
  EXPECT_EQ(rosterCourse("c-1")["teachers"], PFValue::array({"t-1"}));

  // The ad hoc teacher's commands still end.
  EXPECT_EQ(succeed({"mxk", "ahi", "fetch"}).rfind("Identifier: ", 0), 0u);
}

TEST_F(LessonaryCommandsTest, ClassesOfTheTeachersOwnInSchoolDirectoryMode) {
  startDaemon(kRoster);

  // A class of the teacher's own at a managed site, listed under the
  // identifier create answered with, beside the school's class.
  const auto id = create({"-n", "Biology", "-l", "north"});
  auto listed = json({"mxk", "c", "fetch", "-json"})["Courses"];
  ASSERT_TRUE(listed.arrayValue() && listed.arrayValue()->size() == 2u) << PFFormat("%@", listed);
  EXPECT_EQ(json({"mxk", "c", "fetch", id})["Name"], PFValue("Biology"));
  // A second one gets an identifier of its own.
  const auto second = create({"-n", "Botany", "-l", "north"});
  EXPECT_NE(second, id);
  EXPECT_EQ(json({"mxk", "c", "fetch", second})["Name"], PFValue("Botany"));
  EXPECT_EQ(succeed({"mxk", "delete", second}), "");
  // Only the sites the teacher manages take new classes.
  failWithError({"mxk", "c", "create", "-n", "Geology", "-l", "south"});
  EXPECT_TRUE(json({"mxk", "c", "aux", id}).isDictionary());
  EXPECT_EQ(succeed({"mxk", "update", id, "-n", "Marine Biology"}), "");
  EXPECT_EQ(json({"mxk", "c", "fetch", id})["Name"], PFValue("Marine Biology"));

  // Students in and out.
  EXPECT_EQ(succeed({"mxk", "vsm", "astc", id, "s-1", "s-2"}), "");
  auto rows = studentRows({"mxk", "students", id, "-v"});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE((rows[0] + rows[1]).find("Lovelace"), std::string::npos);
  failWithError({"mxk", "vsm", "astc", id, "nobody"});
  EXPECT_EQ(succeed({"mxk", "en", "rsfc", id, "s-2"}), "");
  EXPECT_EQ(json({"mxk", "c", "fetch", id})["StudentIdentifiers"], PFValue::array({"s-1"}));
  failWithError({"mxk", "en", "accept", id, "s-1"});
  failWithError({"mxk", "en", "deny", id, "s-1"});

  // Teachers: adding one works; removing every teacher is refused, not
  // ignored, and the class keeps its teacher.
  EXPECT_EQ(succeed({"mxk", "vsm", "ucm", id, "--add", "t-2"}), "");
  EXPECT_EQ(rosterCourse(id)["teachers"], PFValue::array({"t-2"}));
  failWithError({"mxk", "vsm", "ucm", id, "--remove", "t-1", "t-2"});
  EXPECT_EQ(rosterCourse(id)["teachers"], PFValue::array({"t-2"}));

  EXPECT_EQ(succeed({"mxk", "delete", id}), "");
  auto gone = lessonary({"mxk", "c", "fetch", id});
  EXPECT_EQ(gone.status, 1);
  EXPECT_EQ(gone.err, "Course not found\n");
}
