// The bloated-student command as typed: argument errors never reach the
// daemon, the words and counts become the request's fields, and a run
// against the process's daemon adds the student to the course and prints it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKInjectBloatedStudentRequest.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"

namespace {

using Strings = std::vector<std::string>;

// Runs the command by its long name, "Identity injectBloatedStudent", and by its short one, "id
// ibs". Two tests use the fixture's fake daemon and check what reaches it: nothing for bad
// arguments, one request with the right fields for good ones. The last test goes to the process's
// daemon and shares its catalog controller, so it can put a course in first and read the new
// student back afterwards. The usage text below must appear with each refusal.
const std::string kUsage = "<class-identifier> <number-member-prefixes> (active | staged | both)";

// A well-formed identifier with a new UUID on each call. It passes the tool's check but names no
// course in the catalog, which the last test uses to get the daemon's refusal.
std::string courseID() { return std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7)->stringValue(); }

class InjectBloatedStudentCommandTest : public MXKToolTest {
 protected:
  // Made anew with the fixture for each test, so its received requests start out empty. The empty
  // result object lets a run succeed without any catalog behind it.
  std::shared_ptr<MXKFakeDaemon> daemon = [] {
    auto fake = MXKFakeDaemon::make();
    fake->on("MXKInjectBloatedStudentRequest", [](MXKFakeDaemonTask& task) {
      task.endOperationWithResultObject(std::make_shared<MXKInjectBloatedStudentResultObject>());
    });
    return fake;
  }();
};

TEST_F(InjectBloatedStudentCommandTest, UnusableArgumentsSendNothing) {
  const auto id = courseID();
  struct Case {
    Strings arguments;
    const char* message;
  } cases[] = {
      {{id, "3"}, "Must provide all arguments to inject a bloated student"},
      {{id, "3", "active", "extra"}, "Must provide all arguments to inject a bloated student"},
      {{"not-a-course", "3", "active"}, "Must provide a valid course identifier"},
      {{id, "0", "active"}, "Must provide a prefix count that is greater than 0"},
      {{id, "many", "active"}, "Must provide a prefix count that is greater than 0"},
      {{id, "-4", "both"}, "Must provide a prefix count that is greater than 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Strings line{"Identity", "injectBloatedStudent"};
    line.insert(line.end(), c.arguments.begin(), c.arguments.end());
    auto run = daemon->run(line);
    EXPECT_EQ(run.status, 2);
    // The specific message has to come first on the error output; the usage text may stand
    // anywhere after it.
    EXPECT_EQ(run.standardError.rfind(std::string(c.message) + "\n", 0), 0u) << run.standardError;
    EXPECT_NE(run.standardError.find(kUsage), std::string::npos) << run.standardError;
    EXPECT_EQ(run.standardOutput, "");
  }
  // One daemon served the whole loop, so a single check at the end covers each of the cases.
  EXPECT_TRUE(daemon->received().empty());
}

TEST_F(InjectBloatedStudentCommandTest, WordsAndCountsBecomeTheRequest) {
  const auto id = courseID();
  struct Case {
    const char* word;
    const char* count;
    // Staged is 1 and active is 2, so "both" is 1 | 2 = 3 in any mix of upper and lower case. An
    // unknown word gives 0 and is still sent.
    std::uint64_t options;
    std::uint64_t prefixCount;
  } cases[] = {
      {"active", "3", 2, 3},
      {"staged", "1", 1, 1},
      {"BOTH", "12", 3, 12},
      {"Both", " 5x", 3, 5},  // the leading number of the text
      {"neither", "2", 0, 2},  // bloats neither, without a message
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    auto run = daemon->run({"id", "ibs", id, c.count, c.word});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(run.standardError, "");
    auto request = std::dynamic_pointer_cast<MXKInjectBloatedStudentRequest>(daemon->received().back());
    ASSERT_NE(request, nullptr);
    ASSERT_NE(request->courseIdentifier(), nullptr);
    EXPECT_EQ(request->courseIdentifier()->stringValue(), id);
    EXPECT_EQ(request->options(), c.options);
    EXPECT_EQ(request->prefixCount(), c.prefixCount);
  }
  // One request per case. This also shows that back() in the loop was the request of the run just
  // made and not one left from before.
  EXPECT_EQ(daemon->received().size(), std::size(cases));
}

TEST_F(InjectBloatedStudentCommandTest, DaemonAddsTheStudentAndAnUnknownCourseFails) {
  auto controller = MXKDaemon::sharedDaemon()->courseCatalogController();
  auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), "adhoc.");
  // One member to begin with, so that a list of two afterwards means one was added, and the last
  // entry is the new student.
  course->setStudentIdentifiers(Strings{"s1"});
  controller->upsertCourse(course);

  // The class name is needed: inside its own initializer "run" already means the variable being
  // declared, which would hide the fixture's method.
  auto run = MXKToolTest::run({"id", "ibs", course->courseIdentifier()->stringValue(), "2", "both"});
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  // Reads the course from the catalog again, to see what the daemon stored.
  auto members = controller->courseWithIdentifier(*course->courseIdentifier())->studentIdentifiers().value();
  ASSERT_EQ(members.size(), 2u);
  auto student = controller->studentWithIdentifier(members.back());
  ASSERT_NE(student, nullptr);
  EXPECT_EQ(student->givenName(), "Bloated: " + members.back());
  // What the tool prints of the new student: its identifier and name and
  // both common names, the bloated ones with the prefix twice.
  auto printed = MXKToolLines(run.standardOutput);
  ASSERT_EQ(printed.size(), 4u) << run.standardOutput;
  // Checks that a row begins with its key and a colon, then returns the text after the padding.
  // For "Given Name" the colon is at index 10 and the search for text starts at 11. A row with
  // nothing but blanks there gives an empty string.
  const auto value = [&](std::size_t row, const std::string& key) {
    EXPECT_EQ(printed[row].rfind(key + ":", 0), 0u) << printed[row];
    const auto start = printed[row].find_first_not_of(' ', key.size() + 1);
    return start == std::string::npos ? std::string() : printed[row].substr(start);
  };
  EXPECT_EQ(value(0, "Student Identifier"), members.back());
  EXPECT_EQ(value(1, "Given Name"), "Bloated: " + members.back());
  // The count of 2 on the command line shows up as "member: " written twice ahead of the
  // identifier. What follows the blank after it is not compared.
  EXPECT_EQ(value(2, "Active Certificate Common Name").rfind("member: member: " + members.back() + " ", 0), 0u);
  EXPECT_EQ(value(3, "Staged Certificate Common Name").rfind("member: member: " + members.back() + " ", 0), 0u);

  // The base reports the daemon's refusal.
  run = MXKToolTest::run({"id", "ibs", courseID(), "2", "both"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardError.rfind("Error: ", 0), 0u) << run.standardError;
}

}  // namespace
