// A device let in by the trust decision (an invitation) comes back trusted
// and resumes the TLS session its first connection was given, over TCP
// loopback with certificates made by the keychain layer; and every case
// where a kept session must not serve ends in a full handshake that judges
// the peer as before.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTTLSSessionStore.h"
#include "platform/lessonarykit/keychain/LSKConcreteTrust.h"
#include "platform/lessonarykit/tests/LSKSecureConnectionTestSupport.h"

namespace {

using namespace lsk_tls_test;

class LSKTLSSessionResumptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(teacherIdentity && member && newcomer);
    teacher = std::make_shared<TeacherEnd>(teacherIdentity, std::vector<LSKIdentityRef>{member});
    teacher->decision = TeacherEnd::Decision::Allow;
    teacher->givesTickets = true;
    ASSERT_TRUE(teacher->start());
  }
  void TearDown() override {
    teacher->stop();
    PFRunLoop::main().runPending();
  }

  // A student dialling with `sessions`, trusting `anchors` (the teacher by
  // default).
  std::shared_ptr<StudentEnd> dial(const LSKIdentityRef& identity, std::vector<KXTTLSCertificateRef> anchors = {},
                                   const std::shared_ptr<TeacherEnd>& to = nullptr) {
    auto end = std::make_shared<StudentEnd>();
    end->sessions = sessions;
    if (anchors.empty()) anchors = certificatesOf({teacherIdentity});
    end->dialTrusting((to ? to : teacher)->port(), identity, std::move(anchors));
    return end;
  }

  // The newcomer's invitation: let in by the decision, served once (the
  // ticket comes after the handshake, with the first bytes the device reads).
  void answerTheInvitation() {
    const auto decisions = teacher->decisions.size();
    auto invited = dial(newcomer);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->decisions.size() == decisions + 1; }));
    EXPECT_FALSE(teacher->decisions.back()->isFromResumedSession());
    roundTrip(invited);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessions->hasSession(); }));
    invited->transport->close();
  }

  void roundTrip(const std::shared_ptr<StudentEnd>& device) {
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return device->connects == 1 && !teacher->clients.empty(); }));
    auto operation = startEmptyRequest(teacher->clients.back());
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
    EXPECT_EQ(device->served, 1);
  }

  LSKIdentityRef teacherIdentity = makeIdentity("leader: T1");
  LSKIdentityRef member = makeIdentity("member: S1");
  LSKIdentityRef newcomer = makeIdentity("member: S2");
  std::shared_ptr<KXTTLSSessionStore> sessions = std::make_shared<KXTTLSSessionStore>();
  std::shared_ptr<TeacherEnd> teacher;
};

TEST_F(LSKTLSSessionResumptionTest, AnInviteeComesBackTrustedOnItsInvitationsSession) {
  answerTheInvitation();
  // Enrolled: the class trusts its certificate now.
  teacher->trusted = certificatesOf({member, newcomer});
  auto device = dial(newcomer);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 1 && device->connects == 1; }));
  EXPECT_EQ(teacher->decisions.size(), 1u);

  // Both ends know the other by the certificate the session holds, trusted.
  const auto& byTeacher = teacher->connected[0]->peerTrust();
  ASSERT_TRUE(byTeacher);
  EXPECT_TRUE(byTeacher->isFromResumedSession());
  EXPECT_TRUE(byTeacher->chainsToTrustedCertificate());
  EXPECT_FALSE(teacher->connected[0]->isUntrusted());
  LSKConcreteTrust trust(byTeacher);
  ASSERT_TRUE(trust.leafCertificate());
  EXPECT_TRUE(trust.leafCertificate()->isEqual(*newcomer->certificate()));
  EXPECT_EQ(trust.leafCertificate()->publicKeyData(), newcomer->privateKey()->publicKeyData());
  EXPECT_EQ(trust.commonNames(), std::vector<std::string>{"member: S2"});
  const auto& byDevice = device->transport->peerTrust();
  ASSERT_TRUE(byDevice);
  EXPECT_TRUE(byDevice->isFromResumedSession());
  EXPECT_EQ(byDevice->leafCertificateFingerprint(), teacherIdentity->certificate()->fingerprint());
  roundTrip(device);

  // A trusted peer is given no ticket: its next connection is a full one.
  EXPECT_FALSE(sessions->hasSession());
  device->transport->close();
  auto again = dial(newcomer);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 2 && again->connects == 1; }));
  EXPECT_FALSE(teacher->connected[1]->peerTrust()->isFromResumedSession());
  EXPECT_TRUE(teacher->connected[1]->peerTrust()->chainsToTrustedCertificate());
}

// A kept session that must not serve: the connection makes a full
// handshake, and the peer is judged by what it presents then.
TEST_F(LSKTLSSessionResumptionTest, ASessionThatMustNotServeGivesAFullHandshake) {
  // The class has not let the invitee in (yet): it is put to the decision
  // again, and given a new ticket.
  answerTheInvitation();
  auto stillUnknown = dial(newcomer);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->decisions.size() == 2; }));
  EXPECT_FALSE(teacher->decisions[1]->isFromResumedSession());
  EXPECT_FALSE(teacher->decisions[1]->chainsToTrustedCertificate());
  roundTrip(stillUnknown);
  stillUnknown->transport->close();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sessions->hasSession(); }));
  teacher->trusted = certificatesOf({member, newcomer});

  // Another identity of the device offers nothing of the newcomer's.
  auto other = dial(member);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->connected.size() == 1 && other->connects == 1; }));
  EXPECT_FALSE(teacher->connected[0]->peerTrust()->isFromResumedSession());
  EXPECT_FALSE(sessions->hasSession()) << "a session is offered once, or given up";

  // The device no longer trusts the teacher the session holds: it is refused
  // by the full handshake, as any teacher it does not trust.
  teacher->trusted = certificatesOf({member});
  answerTheInvitation();
  teacher->trusted = certificatesOf({member, newcomer});
  auto impostorTrusting = dial(newcomer, certificatesOf({makeIdentity("leader: T9")}));
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return impostorTrusting->ended(); }));
  EXPECT_EQ(impostorTrusting->connects, 0);
  ASSERT_FALSE(impostorTrusting->interrupts.empty());
  EXPECT_TRUE(KXTIsErrorWithCode(impostorTrusting->interrupts[0], KXTErrorPeerNotTrusted))
      << impostorTrusting->interrupts[0]->verboseDescription();

  // Another teacher of this process, which the device trusts too, resumes
  // none of the first teacher's sessions: it shows its own certificate.
  teacher->trusted = certificatesOf({member});
  answerTheInvitation();
  const auto secondIdentity = makeIdentity("leader: T2");
  auto second = std::make_shared<TeacherEnd>(secondIdentity, std::vector<LSKIdentityRef>{member, newcomer});
  ASSERT_TRUE(second->start());
  auto elsewhere = dial(newcomer, certificatesOf({teacherIdentity, secondIdentity}), second);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return second->connected.size() == 1 && elsewhere->connects == 1; }));
  EXPECT_FALSE(second->connected[0]->peerTrust()->isFromResumedSession());
  EXPECT_EQ(elsewhere->transport->peerTrust()->leafCertificateFingerprint(),
            secondIdentity->certificate()->fingerprint());
  second->stop();
  PFRunLoop::main().runPending();
}

// A teacher whose connections give no tickets leaves a device nothing to
// resume.
TEST_F(LSKTLSSessionResumptionTest, NoTicketWhereTheTeacherGivesNone) {
  teacher->givesTickets = false;
  auto invited = dial(newcomer);
  roundTrip(invited);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(sessions->hasSession());
}

}  // namespace
