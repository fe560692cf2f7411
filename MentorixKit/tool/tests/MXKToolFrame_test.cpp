// The tool's areas and base command in MentorixKit, and the in-process run
// of a command line against the daemon.
#include <gtest/gtest.h>

#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/tool/MXKToolAreas.h"
#include "MentorixKit/tool/MXKToolCommand.h"
#include "MentorixKit/tool/tests/MXKToolTestSupport.h"
#include "platform/foundation/PFJSON.h"
#include "platform/lessonarykit/cli/LSKToolRegistry.h"
#include "platform/lessonarykit/cli/LSKToolTree.h"

namespace {
// These tests take the tool at three levels: how typed words resolve in the tree built from the
// registry, what constructing a base command does to the process-wide primitives, and a whole
// command line run through the host. The fixture adds nothing of its own to MXKToolTest, whose
// SetUp installs primitives and asks for the shared daemon before each test.
class MXKToolFrameTest : public MXKToolTest {};
}  // namespace

TEST_F(MXKToolFrameTest, AreaTreeOfTheMentorixCommands) {
  const auto tree = LSKToolTree::fromRegistry();
  // One row pairs the words as typed with the full names they must resolve to: "mxk", "lc" must
  // give "Mentorix", "LifeCycle".
  struct Case {
    std::vector<std::string> typed;
    std::vector<std::string> path;
    const char* summary;
  };
  const std::vector<Case> cases{
      {{"mxk"}, {"Mentorix"}, "Commands for the teacher daemon: classes, students, devices and agendas"},
      {{"mxk", "lc"}, {"Mentorix", "LifeCycle"}, "Keeping the teacher daemon running, or letting it end"},
      {{"mxk", "c"}, {"Mentorix", "Courses"}, "Creating, listing, changing and deleting classes"},
      {{"mxk", "vsm"}, {"Mentorix", "VorelSchoolManager"}, "The school directory (VorelSchoolManager): teachers, students and school classes"},
      {{"mxk", "agd"}, {"Mentorix", "Agendas"}, "The teacher's agendas"},
      {{"mxk", "ahi"}, {"Mentorix", "AdHocInfo"}, "The teacher's name on this computer (the teacher without a school account)"},
      {{"mxk", "relayon"}, {"Mentorix", "Relayon"}, "Inviting students over the relay"},
      {{"mxk", "gk"}, {"Mentorix", "Gradekit"}, "The Gradekit contexts of the teacher's classes"},
      {{"mxk", "en"}, {"Mentorix", "Enrollment"}, "Students' enrolment in classes"},
      {{"Mentorix", "ClassInfoForInvitationSession"},
       {"Mentorix", "ClassInfoForInvitationSession"},
       "Showing the class's invitation on another screen while students join"},
  };
  for (const auto& c : cases) {
    auto resolution = tree.resolve(c.typed);
    // These words stop at an area rather than at a command, so the tree must answer with a
    // listing. The last typed word names the failing row.
    EXPECT_EQ(resolution.kind, LSKToolTree::Resolution::Kind::Listing) << c.typed.back();
    EXPECT_EQ(resolution.area->path, c.path);
    EXPECT_EQ(resolution.area->summary, c.summary);
  }
  EXPECT_EQ(MXKMentorixToolArea::mentorixSubcommandAreaPathForAreaName("Agendas"),
            (std::vector<std::string>{"Mentorix", "Agendas"}));
  // Every word of every area reaches one entry only.
  EXPECT_EQ(tree.ambiguousNames(), std::vector<std::string>{});
}

// SetUp has already installed primitives, so the values read first belong to that set; a
// difference afterwards shows that constructing the command alone replaced them.
TEST_F(MXKToolFrameTest, ToolCommandInstallsFreshPrimitives) {
  auto before = MXK::P();
  auto whiteboard = MXK::WB();
  MXKToolCommand command;
  EXPECT_NE(MXK::P(), before);
  EXPECT_NE(MXK::WB(), whiteboard);
}

TEST_F(MXKToolFrameTest, FetchStateRunsInProcessAgainstTheDaemon) {
  // The extra word after the command must not make it fail.
  auto run = MXKToolTest::run({"mxk", "fs", "ignored"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");
  // The whole standard output has to parse as one JSON value, so a stray line printed beside it
  // would fail the test.
  auto parsed = PFJSON::parse(run.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed) << run.standardOutput;
  EXPECT_TRUE(parsed->contains("LessonaryManagerState")) << run.standardOutput;
  EXPECT_EQ(run.standardOutput.back(), '\n');

  // The same command by its full names.
  EXPECT_EQ(MXKToolTest::run({"Mentorix", "fetchState"}).status, 0);
}
