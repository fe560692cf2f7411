// The program lessonary-students end to end: its devices enrol through a
// test teacher's PIN invitation over loopback TCP, join the class on their
// next connection, stay enrolled in their home across runs (the second run
// finding the class through discovery), and the program ends cleanly on
// SIGINT with a summary. Waits are bounded runs of the loop.

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeacon.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"
#include "platform/lessonarykit/LSKIdentity.h"
#include "platform/lessonarykit/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/student/tests/LSKTestTeacher.h"

namespace {
class StudentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto identity = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader.teacher"));
    teacher->invitation = std::make_shared<LSKCourseInvitation>(
        teacher->course(), "Maths 7b", "", 0, 0, "Ms Lee", std::vector<PFData>{identity->certificate()->dataRepresentation()});
    PFErrorRef error;
    std::weak_ptr<LSKTestTeacher> weak = teacher;
    listener = KXTTCPListener::listenOnAddressPort(
        "127.0.0.1", 0, std::make_shared<KXTRemoteConnectionSocketOptions>(),
        [weak, this](std::shared_ptr<KXTRemoteTransport> transport) {
          if (auto t = weak.lock()) t->acceptTransport(transport, invitingConnections-- > 0);
        },
        &error);
    ASSERT_NE(listener, nullptr);
  }
  void TearDown() override {
    listener->invalidate();
    for (auto& link : teacher->links) link->client->invalidate();
  }
  std::vector<std::string> arguments(std::vector<std::string> extra) {
    std::vector<std::string> argv{LESSONARY_STUDENTS_PATH, "--address", "127.0.0.1:" + std::to_string(listener->port()),
                                  "--home", home.path() + "/students", "--count", "3"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  std::size_t recordsWithUser(const std::string& suffix) const {
    std::size_t count = 0;
    for (const auto& link : teacher->links) {
      auto user = link->device ? link->device->userIdentifier() : std::nullopt;
      if (user && user->size() >= suffix.size() && user->compare(user->size() - suffix.size(), suffix.size(), suffix) == 0) ++count;
    }
    return count;
  }

  PFTestHome home;
  std::shared_ptr<LSKTestTeacher> teacher = std::make_shared<LSKTestTeacher>(LSKTestTeacher::makeSession());
  std::shared_ptr<KXTTCPListener> listener;
  int invitingConnections = 0;
};

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
}  // namespace

TEST_F(StudentsTest, DevicesEnrolByPINJoinTheClassAndStayEnrolledAcrossRuns) {
  const std::string course = "/" + teacher->course()->stringValue();
  invitingConnections = 3;
  {
    PFTestProcess students(home.path() + "/first", arguments({"--pin", teacher->PIN}));
    // Enrolled by the invitation; the teacher ends those connections and the
    // devices come back to the class as its students.
    ASSERT_TRUE(PFRunLoop::main().runUntil([&] {
      std::size_t finished = 0;
      for (const auto& link : teacher->links) {
        if (link->invitation && link->invitation->isFinished() && !link->invitation->error()) {
          ++finished;
          link->client->invalidate();
        }
      }
      return finished == 3;
    }, 30.0)) << students.standardOutput() << students.standardError();
    ASSERT_TRUE(PFRunLoop::main().runUntil([&] {
      return recordsWithUser(course) == 3 && count(students.standardOutput(), ": joined class ") == 3;
    }, 30.0)) << students.standardOutput() << students.standardError();
    students.signal(SIGINT);
    EXPECT_EQ(students.waitForExitStatus(), 0);
    const std::string output = students.standardOutput();
    EXPECT_EQ(count(output, ": enrolled in Maths 7b as student-"), 3u) << output;
    EXPECT_EQ(count(output, ": joined class "), 3u) << output;
    EXPECT_NE(output.find("3 devices: 3 joined, 3 in class now, 3 enrolled by invitation, 0 invitations failed"),
              std::string::npos)
        << output;
  }
  // The same devices again, finding the class by its beacon and service on
  // the one-machine folder: they belong to the course already.
  for (auto& link : teacher->links) link->client->invalidate();
  teacher->links.clear();
  auto service = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, "", listener->port());
  service->publish();
  auto beacon = std::make_shared<LSKClassSessionBeacon>();
  beacon->startAdvertisingClassSessionWithIdentifier(teacher->session());
  auto argv = arguments({});
  argv.erase(argv.begin() + 1, argv.begin() + 3);  // no --address
  PFTestProcess again(home.path() + "/second", argv);
  ASSERT_TRUE(PFRunLoop::main().runUntil([&] {
    return recordsWithUser(course) == 3 && count(again.standardOutput(), ": joined class ") == 3;
  }, 30.0)) << again.standardOutput() << again.standardError();
  again.signal(SIGINT);
  EXPECT_EQ(again.waitForExitStatus(), 0);
  EXPECT_NE(again.standardOutput().find("3 devices: 3 joined, 3 in class now, 0 enrolled"), std::string::npos)
      << again.standardOutput();
  beacon->stopAdvertising();
  service->stop();
}

TEST_F(StudentsTest, AWrongCommandLineIsRefusedWithItsReason) {
  struct Row {
    std::vector<std::string> argv;
    const char* reason;
  };
  const std::string path = LESSONARY_STUDENTS_PATH;
  for (const Row& row : std::vector<Row>{
           {{path, "--address", "nohost"}, "--address takes HOST:PORT"},
           {{path, "--address", "127.0.0.1:0"}, "--address takes HOST:PORT"},
           {{path, "--address", "127.0.0.1:9", "--count", "0"}, "--count takes a number"},
           {{path, "--address", "127.0.0.1:9", "--faults", "slow=1,fly"}, "cannot read the fault \"fly\""},
           {{path, "--address", "127.0.0.1:9", "--pin"}, "missing value for --pin"},
           {{path, "--address", "127.0.0.1:9", "--relay"}, "relay service is not available yet"},
           {{path, "--bogus", "1"}, "unknown option --bogus"}}) {
    SCOPED_TRACE(row.reason);
    PFTestProcess process(home.path() + "/usage", row.argv);
    EXPECT_EQ(process.waitForExitStatus(), 2);
    EXPECT_NE(process.standardError().find(row.reason), std::string::npos) << process.standardError();
  }
}
