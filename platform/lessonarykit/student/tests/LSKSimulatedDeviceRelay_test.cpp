// A simulated device off the teacher's network, reached through the relay
// broker over TCP loopback and mutual TLS: the device's account answers the
// teacher account's invitation, the broker splices the connection, the
// student is asked, and only an accepted connection gets into the class.
// Time runs on the manual clock.
#include <gtest/gtest.h>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/relaybroker/tests/LSKRelayonTestSupport.h"
#include "platform/lessonarykit/student/LSKSimulatedDeviceRelay.h"
#include "platform/lessonarykit/student/tests/LSKRelayTestTeacher.h"
#include "platform/lessonarykit/student/tests/LSKSimulatedDeviceTestSupport.h"

using namespace lsk_relay_test;

namespace {
constexpr const char* kTeacherAccount = "teacher@school.example";
constexpr const char* kStudentAccount = "Ann@School.example";

class LSKSimulatedDeviceRelayTest : public LSKSimulatedDeviceFixture {
 protected:
  void SetUp() override {
    LSKSimulatedDeviceFixture::SetUp();
    ASSERT_TRUE(relay.listen());
    relayTeacher->teacher = teacher;
    relayTeacher->start("127.0.0.1", relay.broker->port(), kTeacherAccount, relay.addAccount(kTeacherAccount),
                        relay.identity->certificate());
    studentIdentity = relay.addAccount(kStudentAccount);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return relayTeacher->resumed; }));
  }
  void TearDown() override {
    if (link) link->stop();
    relayTeacher->stop();
    LSKSimulatedDeviceFixture::TearDown();
  }
  // A device reachable through the relay as the student's account.
  std::shared_ptr<LSKSimulatedDevice> relayDevice(std::int64_t answer) {
    LSKSimulatedDevice::Configuration configuration;
    configuration.user = std::make_shared<LSKScriptedStudentUser>(std::nullopt, false, answer);
    auto device = makeDevice(configuration, "relay-" + std::to_string(++devices));
    link = std::make_shared<LSKSimulatedDeviceRelayLink>(device, relay.clientFor(studentIdentity));
    link->start();
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return link->state() == LSKSimulatedDeviceRelayLink::State::Ready; }));
    return device;
  }
  // The teacher invites the student's account to its class session; the
  // spliced connection goes to the test teacher, which asks the student first.
  std::shared_ptr<LSKTestTeacher::Link> invite() {
    const std::size_t before = relayTeacher->links.size();
    relayTeacher->invite(kStudentAccount);
    if (!PFRunMainLoopUntil([&] { return relayTeacher->links.size() == before + 1; })) return nullptr;
    // The question is on the device's screen.
    if (!PFRunMainLoopUntil([&] { return current && current->runningOperationCount() == 1; })) return nullptr;
    return relayTeacher->links.back();
  }

  Relay relay;
  std::shared_ptr<LSKRelayTestTeacher> relayTeacher = std::make_shared<LSKRelayTestTeacher>();
  LSKIdentityRef studentIdentity;
  std::shared_ptr<LSKSimulatedDeviceRelayLink> link;
  std::shared_ptr<LSKSimulatedDevice> current;
  int devices = 0;
};
}  // namespace

TEST_F(LSKSimulatedDeviceRelayTest, AnAcceptedRelayConnectionJoinsTheClassAndADeclinedOneMayAskNothing) {
  struct Row {
    const char* name;
    std::int64_t answer;
    bool enrolled;  // the device belongs to the course already
    bool joins;
  };
  for (const Row& row : std::vector<Row>{{"accepted, a remote student", LSKRemoteConnectionResultObject::Accepted, false, true},
                                         {"accepted, enrolled", LSKRemoteConnectionResultObject::Accepted, true, true},
                                         {"declined, though enrolled", LSKRemoteConnectionResultObject::Declined, true, false}}) {
    SCOPED_TRACE(row.name);
    teacher->links.clear();
    current = relayDevice(row.answer);
    ASSERT_TRUE(current);
    EXPECT_EQ(link->accountAddress(), "vorelid:ann@school.example");
    if (row.enrolled) {
      ASSERT_TRUE(current->enrollInCourse(teacher->course(), "remote-042", {teacherIdentity->certificate()->dataRepresentation()}));
    }
    auto joined = invite();
    ASSERT_TRUE(joined);
    EXPECT_EQ(link->acceptedInvitationCount(), 1u);
    EXPECT_EQ(relay.broker->spliceCount(), 1u);
    // Nothing but the question until the student answers, whatever the hello claims.
    auto early = teacher->perform(joined, std::make_shared<LSKLockRequest>());
    EXPECT_TRUE(KXTIsErrorWithCode(early->error(), KXTErrorRequestRefused)) << row.name;

    advance(1.0);  // the student answers
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return joined->question->isFinished(); }));
    ASSERT_TRUE(joined->remoteAnswer);
    EXPECT_EQ(*joined->remoteAnswer, row.answer);
    if (row.joins) {
      ASSERT_TRUE(PFRunMainLoopUntil([&] { return current->isInClass() && joined->subscribed && joined->device; }));
      // The course's identifier of an enrolled student, else the device's own.
      const std::string expected = row.enrolled ? "remote-042" : "student-001";
      EXPECT_EQ(joined->device->userIdentifier(), expected);
      auto lock = teacher->perform(joined, std::make_shared<LSKLockRequest>());
      EXPECT_EQ(lock->error(), nullptr);
      EXPECT_EQ(current->state().device().lockState(), 3);
    } else {
      auto lock = teacher->perform(joined, std::make_shared<LSKLockRequest>());
      EXPECT_TRUE(KXTIsErrorWithCode(lock->error(), KXTErrorRequestRefused));
      EXPECT_FALSE(current->isInClass());
    }
    EXPECT_EQ(link->connectionCount(), 1u);
    // Ending the device's side ends the splice and the teacher's connection.
    link->stop();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return relay.broker->spliceCount() == 0 && joined->interrupted; }));
    link.reset();
  }
}

TEST_F(LSKSimulatedDeviceRelayTest, AnInvitationWithoutAClassSessionIsDeclined) {
  current = relayDevice(LSKRemoteConnectionResultObject::Accepted);
  relayTeacher->terminal->inviteVorelIDToConnectUserInfo(kStudentAccount, {{"hello", PFValue("there")}});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return relayTeacher->rejections.size() == 1; }));
  EXPECT_TRUE(KXTIsErrorWithCode(relayTeacher->rejections[0], KXTErrorRelayonInvitationDeclined));
  EXPECT_EQ(link->declinedInvitationCount(), 1u);
  EXPECT_EQ(relay.broker->spliceCount(), 0u);
  EXPECT_EQ(current->connectionCount(), 0u);
}

TEST_F(LSKSimulatedDeviceRelayTest, ABrokerThatCannotBeReachedIsAFailureTriedAgainLater) {
  auto device = makeDevice({}, "unreachable");
  // A port that was just free: nothing listens there.
  Relay closed;
  ASSERT_TRUE(closed.listen());
  const unsigned short port = closed.broker->port();
  closed.broker->invalidate();
  auto client = LSKRelayonServiceClient::clientWithHostPort("127.0.0.1", port, studentIdentity, relay.identity->certificate());
  link = std::make_shared<LSKSimulatedDeviceRelayLink>(device, client);
  link->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->failureCount() == 1; }));
  EXPECT_EQ(link->state(), LSKSimulatedDeviceRelayLink::State::Connecting);
  ASSERT_NE(link->lastError(), nullptr);
  EXPECT_TRUE(link->accountAddress().empty());
  advance(LSKRelayonServiceClient::Timeouts().retryMinimum);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->failureCount() == 2; }));

  // A broker that does not know the device's certificate refuses it.
  link->stop();
  auto stranger = makeIdentity("member: stranger");
  link = std::make_shared<LSKSimulatedDeviceRelayLink>(device, relay.clientFor(stranger));
  link->start();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return link->failureCount() == 1; }));
  EXPECT_NE(link->state(), LSKSimulatedDeviceRelayLink::State::Ready);
}
