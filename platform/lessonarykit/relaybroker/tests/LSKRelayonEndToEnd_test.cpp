// The relay path end to end over TCP loopback and mutual TLS: the teacher
// daemon's terminal (through the student daemon stand-in and the relay
// setting) invites a student account, which answers on its own connection;
// the broker splices the connection and a request runs over it. Declines,
// time-outs, messages that reach only their account and senders that cannot
// pass for another account.
#include <gtest/gtest.h>

#include "platform/fleetwise/FWFControlSessionIdentifier.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/relay/LSKCertificateExchangeBroadcastHandler.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageBroadcaster.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageCannon.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"
#include "platform/lessonarykit/relay/LSKYoRelayonMessage.h"
#include "platform/lessonarykit/relaybroker/tests/LSKRelayonTestSupport.h"

using namespace lsk_relay_test;

namespace {

constexpr const char* kEndToEndTeacher = "Teacher@School.example";
constexpr const char* kEndToEndAnn = "ann@school.example";
constexpr const char* kEndToEndBob = "bob@school.example";

class RelayEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(relay.listen());
    teacherIdentity = relay.addAccount(kEndToEndTeacher);
    annIdentity = relay.addAccount(kEndToEndAnn);
    bobIdentity = relay.addAccount(kEndToEndBob);
    writeRelaySetting(relay, teacherIdentity);
    teacher = std::make_unique<TeacherSide>(kEndToEndTeacher);
    ann = std::make_unique<DirectAccount>(relay, annIdentity, kEndToEndAnn);
    teacher->delegate->trusted = {"ann@school.example", "bob@school.example"};
    ann->delegate->trusted = {"teacher@school.example"};
    teacher->terminal->resume();
    ann->terminal->resume();
    ASSERT_TRUE(PFRunMainLoopUntil([&] {
      return teacher->delegate->resumes == 1 && ann->delegate->resumes == 1 &&
             relay.broker->sessionCountForAccount(addressOf(kEndToEndTeacher)) == 1 &&
             relay.broker->sessionCountForAccount(addressOf(kEndToEndAnn)) == 1;
    }));
  }
  void TearDown() override {
    ann.reset();
    teacher.reset();
    clearRelaySetting();
  }

  std::shared_ptr<FWFControlSessionIdentifier> session() const {
    return FWFControlSessionIdentifier::initWithString("9F9A4B2C-1D2E-4F60-8A7B-0C1D2E3F4A5B:7@192.0.2.10");
  }

  PFScopedManualClock clock;
  Relay relay;
  LSKIdentityRef teacherIdentity, annIdentity, bobIdentity;
  std::unique_ptr<TeacherSide> teacher;
  std::unique_ptr<DirectAccount> ann;
};

TEST_F(RelayEndToEndTest, AnInvitedStudentAnswersAndARequestRunsOverTheSplicedConnection) {
  auto invitation = std::make_shared<LSKVSMClassSessionInvitation>(session(), "teacher-1");
  teacher->terminal->inviteVorelIDToConnectUserInfo(kEndToEndAnn, invitation->dictionaryValue());
  ASSERT_TRUE(PFRunMainLoopUntil([&] {
    return teacher->delegate->connections.size() == 1 && ann->delegate->connections.size() == 1;
  }));
  EXPECT_EQ(relay.broker->spliceCount(), 1u);

  // The student saw who invited it, as the relay authenticated it.
  ASSERT_EQ(ann->delegate->asked.size(), 1u);
  EXPECT_EQ(ann->delegate->asked[0]->destinationVorelID(), "teacher@school.example");
  // The teacher's connection carries its class-session invitation back.
  const auto& metadata = teacher->delegate->connections[0]->metadata();
  EXPECT_EQ(metadata->destinationVorelID(), "ann@school.example");
  auto back = LSKVSMClassSessionInvitation::instanceWithDictionary(metadata->userInfo());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isEqual(*invitation));

  ann->serveConnections();
  auto transport = std::make_shared<KXTRelayonServiceTransport>(teacher->delegate->connections[0]);
  auto client = std::make_shared<KXTTaskClient>();
  client->connectWithTransport(transport);
  auto request = std::make_shared<LSKRemoteConnectionRequest>();
  request->setNotificationDuration(40.0);
  auto operation = client->prepareTaskOperationForRequest(request);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  ASSERT_EQ(operation->error(), nullptr) << operation->error()->verboseDescription();
  auto result = std::dynamic_pointer_cast<LSKRemoteConnectionResultObject>(operation->resultObject());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->response(), 2);

  // Ending one side ends the splice for the other.
  client->invalidate();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return relay.broker->spliceCount() == 0; }));
}

TEST_F(RelayEndToEndTest, ADeclineAndATimeOutReachTheirDelegateCalls) {
  ann->delegate->answer = TerminalDelegate::Answer::Decline;
  teacher->terminal->inviteVorelIDToConnectUserInfo(kEndToEndAnn, {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->delegate->rejections.size() == 1; }));
  EXPECT_TRUE(KXTIsErrorWithCode(teacher->delegate->rejections[0].second, KXTErrorRelayonInvitationDeclined));
  EXPECT_TRUE(ann->delegate->timedOut.empty());

  ann->delegate->answer = TerminalDelegate::Answer::Never;
  teacher->terminal->inviteVorelIDToConnectUserInfo(kEndToEndAnn, {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ann->delegate->asked.size() == 2; }));
  clock.advance(ann->terminal->timeouts().responseTimeout);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher->delegate->rejections.size() == 2; }));
  ASSERT_EQ(ann->delegate->timedOut.size(), 1u);
  EXPECT_TRUE(KXTIsErrorWithCode(teacher->delegate->rejections[1].second, KXTErrorRelayonTimedOut));
  EXPECT_TRUE(teacher->delegate->connections.empty());
  EXPECT_EQ(relay.broker->spliceCount(), 0u);
}

TEST_F(RelayEndToEndTest, AMessageReachesOnlyTheNamedAccountWithItsAuthenticatedSender) {
  DirectAccount bob(relay, bobIdentity, kEndToEndBob);
  struct Received {
    std::string from, to;
    PFValue::Dictionary message;
  };
  std::vector<Received> annGot, bobGot;
  auto annWatch = ann->primitives->observeIncomingMessages(
      [&](const PFValue::Dictionary& m, const std::string& from, const std::string& to, LSKRelayonPrimitives::Responder) {
        annGot.push_back({from, to, m});
      });
  auto bobWatch = bob.primitives->observeIncomingMessages(
      [&](const PFValue::Dictionary& m, const std::string& from, const std::string& to, LSKRelayonPrimitives::Responder) {
        bobGot.push_back({from, to, m});
      });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return relay.broker->sessionCountForAccount(addressOf(kEndToEndBob)) == 1; }));

  // The teacher's pipe snake: a fire-and-forget "flush" through the student daemon.
  LSKRelayonMessageCannon cannon(teacher->primitives);
  auto options = std::make_shared<LSKRelayonMessageOptions>();
  options->setFireAndForget(true);
  PFErrorRef sendError = PFError::errorWithDomain("unset", 0);
  cannon.sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
      std::make_shared<LSKYoRelayonMessage>("flush"), addressOf(kEndToEndAnn), kEndToEndTeacher, options,
      [&](PFErrorRef error) { sendError = error; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return annGot.size() == 1 && !sendError; }));
  EXPECT_EQ(annGot[0].from, "vorelid:teacher@school.example");
  auto yo = LSKYoRelayonMessage::instanceWithDictionary(annGot[0].message);
  ASSERT_NE(yo, nullptr);
  EXPECT_EQ(yo->message(), "flush");

  // A message for an account with no device connected waits for it, and
  // still reaches only it.
  ann->client->invalidate();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return relay.broker->sessionCountForAccount(addressOf(kEndToEndAnn)) == 0; }));
  bool sent = false;
  cannon.sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
      std::make_shared<LSKYoRelayonMessage>("later"), kEndToEndAnn, kEndToEndTeacher, options, [&](PFErrorRef error) {
        EXPECT_EQ(error, nullptr);
        sent = true;
      });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sent; }));
  EXPECT_EQ(relay.broker->queuedMessageCountForAccount(addressOf(kEndToEndAnn)), 1u);
  DirectAccount annAgain(relay, annIdentity, kEndToEndAnn);
  std::vector<std::string> annAgainGot;
  auto again = annAgain.primitives->observeIncomingMessages(
      [&](const PFValue::Dictionary& m, const std::string&, const std::string&, LSKRelayonPrimitives::Responder) {
        if (auto message = LSKYoRelayonMessage::instanceWithDictionary(m)) annAgainGot.push_back(message->message());
      });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return annAgainGot.size() == 1; }));
  EXPECT_EQ(annAgainGot[0], "later");
  PFRunLoop::main().runPending();
  EXPECT_TRUE(bobGot.empty());
}

TEST_F(RelayEndToEndTest, ASenderCannotPassForAnotherAccount) {
  DirectAccount bob(relay, bobIdentity, kEndToEndBob);
  std::vector<std::string> annSenders;
  auto annWatch = ann->primitives->observeIncomingMessages(
      [&](const PFValue::Dictionary& message, const std::string& from, const std::string&, LSKRelayonPrimitives::Responder) {
        if (LSKYoRelayonMessage::instanceWithDictionary(message)) annSenders.push_back(from);
      });
  // Bob's device claims the teacher's account as the sender: refused.
  PFErrorRef claimed;
  bool done = false;
  bob.primitives->sendMessage(LSKYoRelayonMessage("flush").dictionaryValue(), addressOf(kEndToEndTeacher), addressOf(kEndToEndAnn),
                              [&](PFErrorRef error) {
                                claimed = error;
                                done = true;
                              });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  ASSERT_NE(claimed, nullptr);
  EXPECT_TRUE(claimed->isErrorWithDomainCode(LSKErrorDomain, LSKErrorRelayonRefused));

  // Without a claim the message goes, under Bob's own name.
  done = false;
  bob.primitives->sendMessage(LSKYoRelayonMessage("hi").dictionaryValue(), "", addressOf(kEndToEndAnn),
                              [&](PFErrorRef error) {
                                EXPECT_EQ(error, nullptr);
                                done = true;
                              });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return annSenders.size() == 1; }));
  EXPECT_EQ(annSenders[0], "vorelid:bob@school.example");

  // An invitation Bob sends in the teacher's name never reaches the student's
  // delegate as the teacher's: the terminal sees Bob, whom it does not trust.
  bob.terminal->resume();
  bob.terminal->inviteVorelIDToConnectUserInfo(kEndToEndAnn, {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return bob.delegate->rejections.size() == 1; }));
  EXPECT_TRUE(ann->delegate->asked.empty());

  // A certificate the broker does not know gets no session at all.
  auto stranger = relay.clientFor(makeIdentity("member: mallory"));
  PFErrorRef refused;
  done = false;
  stranger->sendMessage(addressOf(kEndToEndAnn), {{"LSKRelayonPayload", PFValue::Dictionary{}}}, "", [&](PFErrorRef error) {
    refused = error;
    done = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  EXPECT_NE(refused, nullptr);
  EXPECT_EQ(annSenders.size(), 1u);
  stranger->invalidate();
}

TEST_F(RelayEndToEndTest, CertificatesTravelBothWaysThroughTheStudentDaemon) {
  // The teacher serves certificate requests that reach its account.
  class Serve : public LSKCertificateExchangeBroadcastHandlerDelegate {
   public:
    std::vector<std::string> requesters;
    LSKCertificatesRequestResultRef
    certificateExchangeHandlerNeedsCertificatesForRequesterSourceRoleDestinationRoleControlGroupIdentifierDestinationDeviceIdentifierRequesterCertificate(
        const std::shared_ptr<LSKCertificateExchangeBroadcastHandler>&, const std::string& requester, long sourceRole,
        long destinationRole, const FWFControlGroupIdentifierRef&, const std::string&,
        const std::optional<PFData>& certificate, PFErrorRef*) override {
      requesters.push_back(requester);
      if (sourceRole != 0 || destinationRole != 1 || !certificate) return LSKCertificatesRequestResult::invalidResult();
      return LSKCertificatesRequestResult::resultWithCertificateDataCollection({PFData{1, 2, 3}});
    }
  };
  auto serve = std::make_shared<Serve>();
  auto handler = std::make_shared<LSKCertificateExchangeBroadcastHandler>(
      teacher->primitives, [] { return std::optional<std::string>(kEndToEndTeacher); });
  handler->setDelegate(serve);
  auto broadcaster = std::make_shared<LSKRelayonMessageBroadcaster>(teacher->primitives);
  broadcaster->addHandler(handler);
  // Messages that come before anyone observes are not kept for later.
  PFErrorRef ignored;
  auto teacherClient = LSKRelayonServiceClient::sharedClient(&ignored);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacherClient->observerCount() == 2; }));

  // The student asks, claiming to be Bob: invalid, the delegate never asked.
  PFValue::Dictionary request{{"messageType", "certificateRequest"},
                              {"destinationDeviceIdentifier", "192.0.2.10"},
                              {"controlGroupIdentifier", session()->groupIdentifier()->stringValue()},
                              {"sourceRole", 0},
                              {"destinationRole", 1},
                              {"requesterCertificate", annIdentity->certificate()->dataRepresentation()}};
  PFValue::Dictionary forged = request;
  forged["requester"] = kEndToEndBob;
  std::vector<LSKCertificatesRequestResultRef> answers;
  auto ask = [&](const PFValue::Dictionary& message) {
    ann->primitives->sendMessageWithReply(message, addressOf(kEndToEndAnn), addressOf(kEndToEndTeacher),
                                          [&](const PFValue::Dictionary& reply, PFErrorRef error) {
                                            EXPECT_EQ(error, nullptr);
                                            answers.push_back(LSKCertificatesRequestResult::resultWithDictionary(reply));
                                          });
  };
  ask(forged);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answers.size() == 1; }));
  ASSERT_NE(answers[0], nullptr);
  EXPECT_FALSE(answers[0]->isValid());
  EXPECT_TRUE(serve->requesters.empty());
  ask(request);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return answers.size() == 2; }));
  ASSERT_NE(answers[1], nullptr);
  ASSERT_TRUE(answers[1]->isValid());
  EXPECT_EQ(answers[1]->certificateDatas(), (std::vector<PFData>{PFData{1, 2, 3}}));
  ASSERT_EQ(serve->requesters.size(), 1u);
  EXPECT_EQ(serve->requesters[0], "ann@school.example");

  // The teacher fetches the student's certificates through the conduit.
  auto annServes = ann->primitives->observeIncomingMessages(
      [&](const PFValue::Dictionary& message, const std::string&, const std::string&,
          LSKRelayonPrimitives::Responder responder) {
        if (message.count("messageType") && responder)
          responder(LSKCertificatesRequestResult::resultWithCertificateDataCollection(
                        {annIdentity->certificate()->dataRepresentation()})
                        ->dictionaryValue());
      });
  LSKPrimitiveBackedCertificateConduit conduit(teacher->primitives, nullptr, nullptr, nullptr);
  auto fetch =
      conduit
          .operationToFetchCertificateForDestinationVorelIDSourceVorelIDDestinationDeviceIdentifierControlGroupIdentifierSourceRoleDestinationRoleRequesterCertificateTimeout(
              kEndToEndAnn, kEndToEndTeacher, "device-1", session()->groupIdentifier(), 1, 0, nullptr, 60.0);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(fetch);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return fetch->isFinished(); }));
  ASSERT_EQ(fetch->error(), nullptr) << fetch->error()->verboseDescription();
}

TEST(RelayReconnection, AnObservedSessionComesBackAfterTheAccountWasCutOff) {
  PFScopedManualClock clock;
  LSKRelayonBroker::Limits limits;
  limits.messageBurst = 2;
  limits.messagesPerSecond = 0.01;
  limits.cutOffDuration = 20;
  Relay relay(limits);
  ASSERT_TRUE(relay.listen());
  auto annIdentity = relay.addAccount(kEndToEndAnn);
  auto bobIdentity = relay.addAccount(kEndToEndBob);
  DirectAccount ann(relay, annIdentity, kEndToEndAnn), bob(relay, bobIdentity, kEndToEndBob);
  int annReceived = 0;
  auto watch = ann.primitives->observeIncomingMessages(
      [&](const PFValue::Dictionary&, const std::string&, const std::string&, LSKRelayonPrimitives::Responder) {
        ++annReceived;
      });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return ann.client->isSessionReady(); }));

  // Ann floods and is cut off; what she still had waiting fails.
  std::vector<PFErrorRef> results;
  for (int i = 0; i < 3; ++i)
    ann.client->sendMessage(addressOf(kEndToEndBob), {{"LSKRelayonPayload", PFValue::Dictionary{}}}, "",
                            [&](PFErrorRef error) { results.push_back(error); });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return results.size() == 3 && !ann.client->isSessionReady(); }));
  ASSERT_NE(results[2], nullptr);
  EXPECT_TRUE(results[2]->isErrorWithDomainCode(LSKErrorDomain, LSKErrorRelayonAccountCutOff));

  // Tries while cut off are refused; the pause between them grows.
  clock.advance(1);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(ann.client->isSessionReady());
  // Once the cut-off is over, the next try brings the session back and
  // messages reach Ann again.
  for (int i = 0; i < 6 && !ann.client->isSessionReady(); ++i) {
    clock.advance(8);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
  ASSERT_TRUE(ann.client->isSessionReady());
  bool sent = false;
  bob.client->sendMessage(addressOf(kEndToEndAnn), {{"LSKRelayonPayload", PFValue::Dictionary{}}}, "", [&](PFErrorRef error) {
    EXPECT_EQ(error, nullptr);
    sent = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return sent && annReceived == 1; }));
}

TEST(RelayWithoutSetting, TheRelayPathReportsThatThereIsNoRelayService) {
  clearRelaySetting();
  TeacherSide teacher(kEndToEndTeacher);
  PFErrorRef error;
  bool done = false;
  LSKRelayonMessageCannon(teacher.primitives)
      .sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
          std::make_shared<LSKYoRelayonMessage>("flush"), kEndToEndAnn, kEndToEndTeacher, nullptr, [&](PFErrorRef e) {
            error = e;
            done = true;
          });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  EXPECT_EQ(error->localizedDescription(), "No relay service is set up on this computer.");

  // The terminal's invitation fails the same way, as a rejection.
  teacher.terminal->resume();
  teacher.terminal->inviteVorelIDToConnectUserInfo(kEndToEndAnn, {});
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return teacher.delegate->rejections.size() == 1; }));
  EXPECT_TRUE(teacher.delegate->rejections[0].second->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  // And so does opening a connection (no relay primitives of its own).
  done = false;
  teacher.primitives->openConnection("C-1", addressOf(kEndToEndTeacher), addressOf(kEndToEndAnn), [&](KXTTransportRef t, PFErrorRef e) {
    EXPECT_EQ(t, nullptr);
    error = e;
    done = true;
  });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return done; }));
  EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
}

}  // namespace
