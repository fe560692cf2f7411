// The program lessonary-students end to end: its devices enrol through a
// test teacher's PIN invitation over mutual TLS on loopback (each an
// untrusted peer of the other until then), join the class on their next
// connection trusted both ways, stay enrolled in their home across runs (the
// second run finding the class through discovery), and the program ends
// cleanly on SIGINT with a summary. Waits are bounded runs of the loop.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/testing/PFTestProcess.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/discovery/LSKClassSessionBeacon.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryBackend.h"
#include "platform/lessonarykit/discovery/LSKLessonaryServiceConstants.h"
#include "platform/lessonarykit/discovery/LSKNetService.h"
#include "platform/lessonarykit/student/tests/LSKRelayTestTeacher.h"
#include "platform/lessonarykit/student/tests/LSKTLSTestTeacher.h"

namespace {
class StudentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    teacher->invitation = std::make_shared<LSKCourseInvitation>(
        teacher->course(), "Maths 7b", "", 0, 0, "Ms Lee",
        std::vector<PFData>{tls->identity->certificate()->dataRepresentation()});
    ASSERT_TRUE(tls->listen());
  }
  void TearDown() override { tls->stop(); }
  std::vector<std::string> arguments(std::vector<std::string> extra) {
    std::vector<std::string> argv{LESSONARY_STUDENTS_PATH, "--address", tls->address(),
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
  std::shared_ptr<LSKTLSTestTeacher> tls = std::make_shared<LSKTLSTestTeacher>();
  std::shared_ptr<LSKTestTeacher>& teacher = tls->teacher;
};


std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
}  // namespace

TEST_F(StudentsTest, DevicesEnrolByPINJoinTheClassAndStayEnrolledAcrossRuns) {
  const std::string course = "/" + teacher->course()->stringValue();
  tls->invites = true;
  {
    PFTestProcess students(home.path() + "/first", arguments({"--pin", teacher->PIN}));
    // Enrolled by the invitation; the teacher trusts those devices from now
    // on, ends their connections, and they come back to the class as its
    // students. A device whose connection ends comes back at once, so every
    // connection ends only once all three are trusted.
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      std::size_t finished = 0;
      for (const auto& entry : tls->invited) {
        if (entry.link->invitation && entry.link->invitation->isFinished() && !entry.link->invitation->error()) ++finished;
      }
      return finished == 3;
    })) << students.standardOutput() << students.standardError();
    tls->trustEnrolledDevices();
    tls->invites = false;
    for (const auto& entry : tls->invited) entry.link->client->invalidate();
    ASSERT_EQ(tls->trusted.size(), 3u);
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      return recordsWithUser(course) == 3 && count(students.standardOutput(), ": joined class ") == 3;
    })) << students.standardOutput() << students.standardError();
    students.signal(SIGINT);
    EXPECT_EQ(students.waitForExitStatus(), 0);
    const std::string output = students.standardOutput();
    EXPECT_EQ(count(output, ": enrolled in Maths 7b as student-"), 3u) << output;
    EXPECT_EQ(count(output, ": joined class "), 3u) << output;
    EXPECT_NE(output.find("3 devices: 3 joined, 3 in class now, 3 enrolled by invitation, 0 invitations failed"),
              std::string::npos)
        << output;
    // Invited as untrusted peers, back in class trusted both ways.
    ASSERT_EQ(tls->served.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(tls->served[i]->isUntrusted(), i < 3) << i;
    EXPECT_EQ(tls->refused, 0u);
  }
  // The same devices again, finding the class by its beacon and service on
  // the one-machine folder: they belong to the course already.
  for (auto& link : teacher->links) link->client->invalidate();
  teacher->links.clear();
  // The process keeps the discovery backend it chose first, with the folder
  // of the home then; this run's devices look in this test's home.
  LSKDiscoveryBackend::setSharedBackend(nullptr);
  auto service = std::make_shared<LSKNetService>("", LSKClassSessionServiceType, "", tls->port());
  service->publish();
  auto beacon = std::make_shared<LSKClassSessionBeacon>();
  beacon->startAdvertisingClassSessionWithIdentifier(teacher->session());
  auto argv = arguments({});
  argv.erase(argv.begin() + 1, argv.begin() + 3);  // no --address
  PFTestProcess again(home.path() + "/second", argv);
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return recordsWithUser(course) == 3 && count(again.standardOutput(), ": joined class ") == 3;
  })) << again.standardOutput() << again.standardError();
  again.signal(SIGINT);
  EXPECT_EQ(again.waitForExitStatus(), 0);
  EXPECT_NE(again.standardOutput().find("3 devices: 3 joined, 3 in class now, 0 enrolled"), std::string::npos)
      << again.standardOutput();
  beacon->stopAdvertising();
  service->stop();
  LSKDiscoveryBackend::setSharedBackend(nullptr);
}

// Off the teacher's network: the relay program serves the accounts, this
// home's setting (made by lessonary-relay add-account) names the student's
// account, and the teacher invites that account from its own.
TEST_F(StudentsTest, DevicesOffTheNetworkJoinThroughTheRelayAndReportTheRelayGoingAway) {
  const std::string accounts = home.path() + "/accounts.plist";
  const unsigned short port = PFTestFreeLoopbackPort();
  const std::string relayAddress = "127.0.0.1:" + std::to_string(port);
  auto teacherAccount = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member: teacher"));
  auto table = PFPropertyList::dataWithPropertyList(
      PFValue(PFValue::Dictionary{{"vorelid:teacher@school.example", PFValue::Array{PFValue(teacherAccount->certificate()->dataRepresentation())}}}),
      PFPropertyListFormat::XML);
  ASSERT_TRUE(table.ok());
  ASSERT_TRUE(PFFileManager::defaultManager().writeDataAtomically(table.value(), accounts, 0600));
  {
    PFTestProcess add(home.path() + "/add", {RELAY_PATH, "add-account", "--accounts", accounts, "Ann@School.example",
                                             "--use-here", relayAddress});
    ASSERT_EQ(add.waitForExitStatus(), 0) << add.standardError();
  }
  auto relay = std::make_unique<PFTestProcess>(
      home.path() + "/relay", std::vector<std::string>{RELAY_PATH, "serve", "--accounts", accounts, "--listen", relayAddress});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return relay->standardOutput().find("listening") != std::string::npos; }))
      << relay->standardError();
  auto serviceCertificate = LSKCertificate::certificateWithData(
      *PFFileManager::defaultManager().contentsAtPath(home.path() + "/Library/RelayBroker/service-certificate.der"));
  ASSERT_NE(serviceCertificate, nullptr);
  auto relayTeacher = std::make_shared<LSKRelayTestTeacher>();
  relayTeacher->start("127.0.0.1", port, "teacher@school.example", teacherAccount, serviceCertificate);

  // Two devices of Ann's account wait for invitations.
  PFTestProcess students(home.path() + "/students-run",
                         {LESSONARY_STUDENTS_PATH, "--relay", "--home", home.path() + "/students", "--count", "2"});
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return relayTeacher->resumed &&
           count(students.standardOutput(), ": waiting for invitations through the relay as vorelid:ann@school.example") == 2;
  })) << students.standardOutput() << students.standardError();
  EXPECT_NE(students.standardOutput().find("2 devices in " + home.path() + "/students connecting to the relay service at " + relayAddress),
            std::string::npos)
      << students.standardOutput();

  // Each device of the account answers, its student accepts, and the
  // teacher brings it into the class.
  relayTeacher->invite("ann@school.example");
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    std::size_t joined = 0;
    for (const auto& link : relayTeacher->links) joined += link->subscribed && link->device ? 1 : 0;
    return joined == 2 && count(students.standardOutput(), ": joined class ") == 2;
  })) << students.standardOutput() << students.standardError();
  for (const auto& link : relayTeacher->links) EXPECT_EQ(link->remoteAnswer, LSKRemoteConnectionResultObject::Accepted);

  // The relay goes away: the devices say so and keep trying.
  relay->signal(SIGTERM);
  EXPECT_EQ(relay->waitForExitStatus(), 0);
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return count(students.standardOutput(), ": cannot reach the relay service: ") == 2;
  })) << students.standardOutput();
  students.signal(SIGINT);
  EXPECT_EQ(students.waitForExitStatus(), 0);
  const std::string output = students.standardOutput();
  EXPECT_NE(output.find("2 devices: 2 joined, "), std::string::npos) << output;
  EXPECT_NE(output.find("0 enrolled by invitation, 0 invitations failed, 2 connections, "), std::string::npos) << output;
  relayTeacher->stop();
}

// What a person gets wrong: a class that is not there, a wrong PIN, a
// relay that is not set up.
TEST_F(StudentsTest, AnUnreachableClassAWrongPINAndNoRelaySettingAreReported) {
  {
    auto argv = arguments({"--count", "1"});
    argv[2] = "127.0.0.1:" + std::to_string(PFTestFreeLoopbackPort());
    PFTestProcess students(home.path() + "/unreachable", argv);
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      return students.standardOutput().find("Tablet 001: cannot connect: ") != std::string::npos;
    })) << students.standardOutput() << students.standardError();
    EXPECT_NE(students.standardOutput().find("(trying again)"), std::string::npos);
    students.signal(SIGINT);
    EXPECT_EQ(students.waitForExitStatus(), 0);
    EXPECT_NE(students.standardOutput().find("1 devices: 0 joined"), std::string::npos) << students.standardOutput();
  }
  {
    tls->invites = true;
    PFTestProcess students(home.path() + "/wrong-pin", arguments({"--count", "1", "--pin", "9999", "--answer-delay", "0"}));
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      return students.standardOutput().find("Tablet 001: invitation failed: ") != std::string::npos;
    })) << students.standardOutput() << students.standardError();
    students.signal(SIGINT);
    EXPECT_EQ(students.waitForExitStatus(), 0);
    EXPECT_NE(students.standardOutput().find("0 enrolled by invitation, 1 invitations failed"), std::string::npos)
        << students.standardOutput();
    ASSERT_EQ(tls->invited.size(), 1u);
    EXPECT_NE(tls->invited.front().link->invitation->error(), nullptr);
  }
  {
    PFTestProcess students(home.path() + "/no-relay", {LESSONARY_STUDENTS_PATH, "--relay", "--home", home.path() + "/r"});
    EXPECT_EQ(students.waitForExitStatus(), 1);
    EXPECT_NE(students.standardError().find("cannot use the relay service: No relay service is set up on this computer."),
              std::string::npos)
        << students.standardError();
  }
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
           {{path, "--address", "127.0.0.1:9", "--answer-delay", "-1"}, "--answer-delay takes seconds from 0 to 60"},
           {{path, "--address", "127.0.0.1:9", "--answer-delay", "60.5"}, "--answer-delay takes seconds from 0 to 60"},
           {{path, "--address", "127.0.0.1:9", "--answer-delay", "0.2.1"}, "--answer-delay takes seconds from 0 to 60"},
           {{path, "--address", "127.0.0.1:9", "--answer-delay", "."}, "--answer-delay takes seconds from 0 to 60"},
           {{path, "--address", "127.0.0.1:9", "--relay"}, "--relay and --address exclude each other"},
           {{path, "--bogus", "1"}, "unknown option --bogus"},
           // As the last word too: an unknown option wants no value.
           {{path, "--count", "2", "--bogus"}, "unknown option --bogus"}}) {
    SCOPED_TRACE(row.reason);
    PFTestProcess process(home.path() + "/usage", row.argv);
    EXPECT_EQ(process.waitForExitStatus(), 2);
    EXPECT_NE(process.standardError().find(row.reason), std::string::npos) << process.standardError();
  }
}
