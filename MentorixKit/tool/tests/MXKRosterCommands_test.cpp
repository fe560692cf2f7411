// The roster, enrolment and ad-hoc teacher commands run as typed: against the
// process's daemon where it can answer (courses, students, the ad hoc
// teacher), and against a stand-in daemon for the student table, whose
// device pairs the real daemon does not serve yet.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKDeviceConnectionManagerState.h"
#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/tool/tests/MXKToolFakeDaemon.h"
#include "platform/foundation/PFJSON.h"

namespace {

using Strings = std::vector<std::string>;


// The display name is the given and family names joined by one space, so student("ada", "Ada",
// "Lovelace") shows as "Ada Lovelace", the text the verbose table is searched for. Fields that are
// not set here, such as the Vorel ID, stay missing and print as "-".
std::shared_ptr<MXKStudent> student(const std::string& identifier, const std::string& given, const std::string& family) {
  auto record = std::make_shared<MXKStudent>(identifier);
  record->setGivenName(given);
  record->setFamilyName(family);
  record->setDisplayName(given + " " + family);
  return record;
}

// The fixture works with two daemons that share no data. The controller is the catalog of the
// process's daemon, and what a test stores there shows in commands started with MXKToolTest::run.
// The daemon from classDaemon() answers from its handlers alone, so a test that uses it starts
// commands with daemon->run and checks what was sent through received().
class RosterCommandsTest : public MXKToolTest {
 protected:
  void SetUp() override {
    MXKToolTest::SetUp();
    // The base class is set up first, then the catalog is taken from the shared daemon, so that a
    // test and the commands it runs look at the same courses and students.
    controller = MXKDaemon::sharedDaemon()->courseCatalogController();
    PFErrorRef ignored;
    // With the active course cleared, "students" without an argument has no class to fall back on,
    // which the "No active course" check depends on. The returned flag tells whether clearing
    // worked, so the error object is not looked at.
    EXPECT_TRUE(MXKDaemon::sharedDaemon()->lessonaryManager()->setActiveCourseIdentifier(nullptr, &ignored));
  }

  // Stores a course in the process's daemon under an identifier the catalog hands out, so courses
  // added in one test do not collide. The course is not made active. The students are listed by
  // identifier alone: a test that needs their records has to add them itself.
  std::shared_ptr<MXKCourse> addCourse(Strings students) {
    auto course = std::make_shared<MXKCourse>(controller->nextAvailableCourseIdentifier(), "adhoc.");
    course->setCourseName("History");
    course->setStudentIdentifiers(students);
    controller->upsertCourse(course);
    return course;
  }

  // A class "c" of three students: ada on two devices, bo on one, cy on none.
  std::shared_ptr<MXKFakeDaemon> classDaemon() {
    // The handlers answer with fixed contents and do not look at the request. A wrong identifier
    // in a request would therefore go unnoticed unless the test checks the received request
    // itself.
    auto daemon = MXKFakeDaemon::make();
    auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 12), "adhoc.");
    course->setStudentIdentifiers(Strings{"ada", "bo", "cy"});
    // Kept for the tests, which compare identifiers with it. The handlers hold their own pointer
    // to the course and do not go through the fixture.
    fakeCourse = course;
    daemon->on("MXKFetchActiveControlGroupIdentifierRequest", [course](MXKFakeDaemonTask& task) {
      auto result = std::make_shared<MXKFetchActiveControlGroupIdentifierResultObject>();
      result->setGroupIdentifier(course->courseIdentifier());
      task.endOperationWithResultObject(result);
    });
    daemon->on("MXKFetchCoursesRequest", [course](MXKFakeDaemonTask& task) {
      auto result = std::make_shared<MXKFetchCoursesResultObject>();
      MXKObjectKeyedDictionary<FWFControlGroupIdentifier, MXKCourse> courses;
      // The reply holds this one course under its own identifier, whatever was asked for. Looking
      // up a different identifier in it finds nothing, and that is how the unknown course in the
      // failure test comes about.
      courses.insert_or_assign(course->courseIdentifier(), course);
      result->setCoursesByIdentifier(std::move(courses));
      task.endOperationWithResultObject(result);
    });
    daemon->on("MXKFetchStudentsRequest", [](MXKFakeDaemonTask& task) {
      auto ada = student("ada", "Ada", "Lovelace");
      // Ada alone gets a Vorel ID, so the verbose table has one filled cell in that column and
      // missing ones below it.
      ada->setVorelID(std::string("ada@school"));
      auto result = std::make_shared<MXKFetchStudentsResultObject>();
      // The record for cy has an identifier and no names, which gives the table a row where
      // everything but the identifier is missing.
      result->setStudentsByIdentifier(std::map<std::string, std::shared_ptr<MXKStudent>>{
          {"ada", ada}, {"bo", student("bo", "Bo", "Diddley")}, {"cy", std::make_shared<MXKStudent>("cy")}});
      task.endOperationWithResultObject(result);
    });
    daemon->on("MXKFetchStudentDevicePairsRequest", [](MXKFakeDaemonTask& task) {
      auto result = std::make_shared<MXKFetchStudentDevicePairsResultObject>();
      // Ada's two pairs are split by bo's on purpose: the table has to bring d-1 and d-2 together
      // under ada, so it cannot simply print the pairs in the order of the reply.
      result->setStudentDeviceIdentifiers(std::vector{std::make_shared<MXKStudentDevicePairIdentifier>("ada", "d-1"),
                                                      std::make_shared<MXKStudentDevicePairIdentifier>("bo", "d-3"),
                                                      std::make_shared<MXKStudentDevicePairIdentifier>("ada", "d-2")});
      task.endOperationWithResultObject(result);
    });
    // The class's connections as the daemon reports them: the first device
    // locked, the third unlocked, the second not connected.
    daemon->on("MXKFetchMentorixDaemonStateRequest", [](MXKFakeDaemonTask& task) {
      std::vector<MXKDeviceConnectionManagerStateRef> connections;
      // std::pair turns the string literals into plain character pointers, so both entries have
      // the same type although "Locked" and "Unlocked" differ in length. The loop over the braced
      // list needs that.
      for (const auto& [device, lock] : {std::pair{"d-1", "Locked"}, std::pair{"d-3", "Unlocked"}}) {
        auto connection = std::make_shared<MXKDeviceConnectionManagerState>();
        connection->setDeviceIdentifier(std::string(device));
        connection->setLockState(std::string(lock));
        connections.push_back(connection);
      }
      auto manager = std::make_shared<MXKLessonaryManagerState>();
      // The lock states sit three levels down: the result holds the daemon state, that holds the
      // manager state, and that holds the list of connections. A reply without one of these levels
      // would give the table no lock state to show.
      manager->setDeviceConnectionManagerStates(std::move(connections));
      auto state = std::make_shared<MXKDaemonState>();
      state->setLessonaryManagerState(manager);
      auto result = std::make_shared<MXKFetchMentorixDaemonStateResultObject>();
      result->setDaemonState(state);
      task.endOperationWithResultObject(result);
    });
    return daemon;
  }

  std::shared_ptr<MXKCourseCatalogController> controller;
  std::shared_ptr<MXKCourse> fakeCourse;
};

// Follows the plain table from the requests to the printed rows, then the verbose one on the same
// daemon. The active identifier selects the course, and the course supplies the student
// identifiers for the third request and its own identifier for the fourth.
TEST_F(RosterCommandsTest, StudentTableHasARowPerDeviceAndOneForAStudentWithout) {
  auto daemon = classDaemon();
  // An argument that is not a course identifier: the active class is listed.
  auto run = daemon->run({"mxk", "students", "not-a-course"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(daemon->receivedClassNames(),
            (Strings{"MXKFetchActiveControlGroupIdentifierRequest", "MXKFetchCoursesRequest", "MXKFetchStudentsRequest",
                     "MXKFetchStudentDevicePairsRequest"}));
  // Positions 2 and 3 are the student and pair requests in the order checked just above. The
  // student request must name the members of the class rather than ask without a list.
  auto fetchStudents = std::dynamic_pointer_cast<MXKFetchStudentsRequest>(daemon->received()[2]);
  EXPECT_EQ(fetchStudents->studentIdentifiers(), (Strings{"ada", "bo", "cy"}));
  auto pairsRequest = std::dynamic_pointer_cast<MXKFetchStudentDevicePairsRequest>(daemon->received()[3]);
  EXPECT_TRUE(pairsRequest->courseIdentifier()->isEqual(*fakeCourse->courseIdentifier()));

  auto rows = MXKToolLines(run.standardOutput);
  // Three pairs and one student without a device make four rows. The check stops the test on
  // another count, because the loops below index up to rows[5].
  ASSERT_EQ(rows.size(), 6u) << run.standardOutput;  // header, dashes, four rows
  EXPECT_EQ(rows[0].rfind("Identifier", 0), 0u);
  // The expected cells come from the identifier class itself, so the test does not fix how a pair
  // is written. The last one has no device, as cy has none.
  const Strings expected{MXKStudentDevicePairIdentifier("ada", "d-1").stringValue(),
                         MXKStudentDevicePairIdentifier("ada", "d-2").stringValue(),
                         MXKStudentDevicePairIdentifier("bo", "d-3").stringValue(),
                         MXKStudentDevicePairIdentifier("cy").stringValue()};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The offset of 2 skips the header and the dashes. Searching backwards from position 0 can
    // match only at the start of the row, so this is a prefix check.
    EXPECT_EQ(rows[i + 2].rfind(expected[i], 0), 0u) << rows[i + 2];
    // Being online follows from having a pair, not from the lock state: d-2 shows YES although the
    // daemon state lists no connection for it. Rows 0 to 2 have a device and row 3, cy, has none.
    const std::string online = i < 3 ? "YES" : "NO";
    EXPECT_EQ(rows[i + 2].substr(rows[i + 2].size() - online.size()), online) << rows[i + 2];
  }

  // "-v" anywhere: the seven columns, the lock state of each connected
  // device from the daemon's state, "-" where a value is missing.
  auto verbose = daemon->run({"mxk", "studs", "-v", fakeCourse->courseIdentifier()->stringValue(), "-v"});
  ASSERT_EQ(verbose.status, 0) << verbose.standardError;
  // The state is asked for last, and just for the verbose table: the plain run above ended with
  // the pair request. The list of received requests keeps growing over both runs, so its last
  // entry belongs to this one.
  EXPECT_EQ(daemon->receivedClassNames().back(), "MXKFetchMentorixDaemonStateRequest");
  rows = MXKToolLines(verbose.standardOutput);
  ASSERT_EQ(rows.size(), 6u) << verbose.standardOutput;
  for (const char* header : {"Student Identifier", "Vorel ID", "Device", "Name", "Given", "Family", "Lock State"})
    EXPECT_NE(rows[0].find(header), std::string::npos) << header;
  EXPECT_NE(rows[2].find("ada@school"), std::string::npos) << rows[2];
  EXPECT_NE(rows[2].find("Ada Lovelace"), std::string::npos) << rows[2];
  // One entry for each row in table order, device first and lock state second. d-2 is paired but
  // has no reported connection, so it has a device and "-" as its lock; the empty device marks
  // cy's row, where the device search is skipped.
  const std::vector<std::pair<std::string, std::string>> lockOfRow{
      {"d-1", "Locked"}, {"d-2", "-"}, {"d-3", "Unlocked"}, {"", "-"}};
  for (std::size_t i = 0; i < lockOfRow.size(); ++i) {
    const auto& row = rows[i + 2];
    if (!lockOfRow[i].first.empty()) {
      EXPECT_NE(row.find("  " + lockOfRow[i].first + "  "), std::string::npos) << row;
    }
    // The lock state is the last cell, and the two spaces before it are compared too, so the whole
    // cell must match. For "Locked" the last eight characters of the row have to be two spaces and
    // the word.
    EXPECT_EQ(row.substr(row.size() - lockOfRow[i].second.size() - 2), "  " + lockOfRow[i].second) << row;
  }
  EXPECT_EQ(rows[5].rfind("cy", 0), 0u) << rows[5];
  std::size_t absent = 0;
  std::istringstream cells(rows[5]);
  // Splitting at white space gives one word for each cell of this row, and the comparison adds 1
  // for each "-". Seven columns less the identifier leave the six that are expected.
  for (std::string cell; cells >> cell;) absent += cell == "-";
  EXPECT_EQ(absent, 6u) << rows[5];
  EXPECT_EQ(verbose.standardOutput.find("<nil>"), std::string::npos) << verbose.standardOutput;
}

// Two failures frame one success: without an active class and with an unknown course the status is
// 1, while a known class that is not active is listed with status 0 and no error text.
TEST_F(RosterCommandsTest, StudentListingFailuresEndWithStatusOne) {
  // No active class in the process's daemon.
  auto run = MXKToolTest::run({"mxk", "students"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardError, "Error: No active course\n");
  EXPECT_EQ(run.standardOutput, "");

  // A class that is not active has no paired devices: its students, none online.
  auto course = addCourse({"s1"});
  run = MXKToolTest::run({"mxk", "students", course->courseIdentifier()->stringValue()});
  EXPECT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardError, "");

  // A course the daemon does not know is not read as "every student".
  auto daemon = classDaemon();
  // The text is a well-formed identifier with a fresh UUID, so it parses and is looked up. It must
  // not fall back to the active class the way "not-a-course" does.
  auto unknown = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 99)->stringValue();
  run = daemon->run({"mxk", "students", unknown});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.standardError.find("Error: No course with the identifier"), std::string::npos) << run.standardError;
  // The command stops after the course lookup. A student request sent at this point would have no
  // members to name and could be taken as asking for everybody.
  EXPECT_EQ(daemon->receivedClassNames(), Strings{"MXKFetchCoursesRequest"});
}

TEST_F(RosterCommandsTest, UnenrolAnswersTakeExactlyTwoArguments) {
  auto daemon = MXKFakeDaemon::make();
  for (const char* name : {"MXKAcceptRequestToUnenrollRequest", "MXKDenyRequestToUnenrollRequest"})
    daemon->on(name, [](MXKFakeDaemonTask& task) { task.endOperationWithResultObject(nullptr); });
  // The course is not given to any daemon. It serves to make a valid identifier, which the
  // commands send on without looking the course up first.
  auto course = fakeCourse = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 5),
                                                         "adhoc.");
  const auto id = course->courseIdentifier()->stringValue();
  // One argument too many and one too few, each with the full word "accept" and the short "d",
  // make four refused lines.
  for (const Strings& arguments : {Strings{id, "s1", "extra"}, Strings{id}}) {
    for (const char* command : {"accept", "d"}) {
      Strings line{"mxk", "en", command};
      line.insert(line.end(), arguments.begin(), arguments.end());
      auto run = daemon->run(line);
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.standardError.rfind("Must provide a course identifier and student identifier\n", 0), 0u)
          << run.standardError;
    }
  }
  // A course that does not parse is refused here too.
  auto refused = daemon->run({"mxk", "en", "deny", "not-a-course", "s2"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.standardError.rfind("'not-a-course' is not a class identifier\nusage: ", 0), 0u)
      << refused.standardError;
  // None of the five refused lines reached the daemon. The two accepted runs below therefore start
  // at index 0 of the received requests.
  EXPECT_TRUE(daemon->received().empty());

  EXPECT_EQ(daemon->run({"mxk", "en", "a", id, "s1"}).status, 0);
  EXPECT_EQ(daemon->run({"mxk", "en", "deny", id, "s2"}).status, 0);
  ASSERT_EQ(daemon->received().size(), 2u);
  auto accept = std::dynamic_pointer_cast<MXKAcceptRequestToUnenrollRequest>(daemon->received()[0]);
  // The cast gives null if another kind of request was sent, so this has to stop the test before
  // the pointer is used.
  ASSERT_NE(accept, nullptr);
  EXPECT_TRUE(accept->courseIdentifier()->isEqual(*course->courseIdentifier()));
  EXPECT_EQ(accept->studentIdentifier(), "s1");
  auto deny = std::dynamic_pointer_cast<MXKDenyRequestToUnenrollRequest>(daemon->received()[1]);
  ASSERT_NE(deny, nullptr);
  EXPECT_TRUE(deny->courseIdentifier()->isEqual(*course->courseIdentifier()));
  EXPECT_EQ(deny->studentIdentifier(), "s2");
}

// The students get records before the course lists them, because removal works on students the
// catalog knows. Taking s1 and s3 out in one command must leave s2, the one between them.
TEST_F(RosterCommandsTest, RemoveStudentsFromCourse) {
  for (const char* identifier : {"s1", "s2", "s3"}) {
    auto record = std::make_shared<MXKStudent>(identifier);
    record->setModifiable(true);
    controller->upsertStudent(record);
  }
  auto course = addCourse({"s1", "s2", "s3"});
  const auto id = course->courseIdentifier()->stringValue();
  auto run = MXKToolTest::run({"mxk", "en", "rsfc", id, "s1", "s3"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  // The course is read back from the catalog, so the check sees what the daemon stored and not the
  // object the test built.
  EXPECT_EQ(controller->courseWithIdentifier(*course->courseIdentifier())->studentIdentifiers(), Strings{"s2"});

  // Too few arguments or a course that does not parse send nothing.
  EXPECT_EQ(MXKToolTest::run({"mxk", "en", "rsfc", id}).status, 2);
  EXPECT_EQ(MXKToolTest::run({"mxk", "en", "rsfc", "not-a-course", "s2"}).status, 2);
  EXPECT_EQ(controller->courseWithIdentifier(*course->courseIdentifier())->studentIdentifiers(), Strings{"s2"});
}

TEST_F(RosterCommandsTest, AdHocTeacherIsShownAndRenamed) {
  // The ad hoc teacher is kept as a student record under the daemon's own identifier, which is why
  // the name is read with studentWithIdentifier. The identifier is optional and must be present
  // before it is dereferenced below.
  auto own = controller->mentorixIdentifier();
  ASSERT_TRUE(own.has_value());

  auto run = MXKToolTest::run({"mxk", "ahi", "set", "-n", "Mr Renamed"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(controller->studentWithIdentifier(*own)->displayName(), "Mr Renamed");

  run = MXKToolTest::run({"mxk", "ahi", "fetch", "ignored"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  // The surplus argument changes nothing, and the output is compared as a whole: two lines, with
  // the name set by the run before.
  EXPECT_EQ(run.standardOutput, "Identifier: " + *own + "\nDisplayName: Mr Renamed\n");

  // Repeating the flag is harmless, and "f" is the short form of "fetch". The output must parse as
  // one dictionary, with no plain text around it.
  run = MXKToolTest::run({"mxk", "ahi", "f", "-json", "-json"});
  ASSERT_EQ(run.status, 0) << run.standardError;
  auto parsed = PFJSON::parse(run.standardOutput, 0, nullptr);
  ASSERT_TRUE(parsed && parsed->dictionaryValue()) << run.standardOutput;
  EXPECT_EQ(*parsed->dictionaryValue()->at("Identifier").stringValue(), *own);
  EXPECT_EQ(*parsed->dictionaryValue()->at("DisplayName").stringValue(), "Mr Renamed");

  // Without a name nothing is sent.
  for (const Strings& line : {Strings{"mxk", "ahi", "s"}, Strings{"mxk", "ahi", "s", "Other", "-n"}}) {
    // In the second line "Other" stands before "-n" and nothing follows the flag, so it is not
    // taken as the name. Both lines are refused with status 2 and the name from the first run
    // stays.
    EXPECT_EQ(MXKToolTest::run(line).status, 2);
    EXPECT_EQ(controller->studentWithIdentifier(*own)->displayName(), "Mr Renamed");
  }
}

}  // namespace
