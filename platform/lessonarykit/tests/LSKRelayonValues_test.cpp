// The relay path's values and small pieces on a recording relay: the
// class-session invitation and the certificate answer read back strictly, the
// relay setting, the cannon's addressing, the certificate-exchange handler's
// rules and the relay request service's refusals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/relay/LSKCertificateExchangeBroadcastHandler.h"
#include "platform/lessonarykit/requests/LSKCertificatesRequestResult.h"
#include "platform/lessonarykit/requests/LSKEmptyRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageBroadcaster.h"
#include "platform/lessonarykit/relay/LSKRelayonMessageCannon.h"
#include "platform/lessonarykit/relay/LSKRelayonRequestService.h"
#include "platform/lessonarykit/relay/LSKRelayonRequests.h"
#include "platform/lessonarykit/relay/LSKRelayonServiceConfiguration.h"
#include "platform/lessonarykit/relay/LSKVSMClassSessionInvitation.h"
#include "platform/lessonarykit/relay/LSKYoRelayonMessage.h"

namespace {

// Records sends; incoming messages are given by the test.
class RecordingRelay : public LSKRelayonPrimitives {
 public:
  // One call to either send method, kept in call order. expectsReply tells the two apart: true for
  // sendMessageWithReply(), false for sendMessage().
  struct Sent {
    PFValue::Dictionary message;
    std::string source, destination;
    bool expectsReply;
  };
  std::vector<Sent> sent;
  // Empty while nothing observes the relay. Tests call it to play an arriving message and test it
  // to see whether an observer is registered.
  IncomingMessageHandler incoming;

  LSKCancelableRef sendMessageWithReply(const PFValue::Dictionary& message, const std::string& source,
                                        const std::string& destination, ReplyHandler handler) override {
    sent.push_back({message, source, destination, true});
    // The reply is queued on the main loop, so a test must pump the loop to get it. The handler is
    // captured by value because the block runs after this call's arguments are gone.
    PFRunLoop::main().performBlock([handler] { handler({{"ok", true}}, nullptr); });
    // Cancelling has no effect here: the queued answer still arrives.
    return PFMakeExplicitCancelable([] {});
  }
  LSKCancelableRef sendMessage(const PFValue::Dictionary& message, const std::string& source,
                               const std::string& destination, SendCompletion completion) override {
    sent.push_back({message, source, destination, false});
    PFRunLoop::main().performBlock([completion] { completion(nullptr); });
    return PFMakeExplicitCancelable([] {});
  }
  // Holds a single observer. A further call replaces it, and cancelling clears whichever handler
  // is set at that time. The relay must outlive the returned object, which captures it as a plain
  // pointer.
  LSKCancelableRef observeIncomingMessages(IncomingMessageHandler handler) override {
    incoming = std::move(handler);
    return PFMakeCancelable([this] { incoming = nullptr; });
  }
};

// A session identifier that parses; the certificate request further down also takes its group
// identifier from it.
FWFControlSessionIdentifierRef session() {
  return FWFControlSessionIdentifier::initWithString("9F9A4B2C-1D2E-4F60-8A7B-0C1D2E3F4A5B:7@192.0.2.10");
}

TEST(LSKVSMClassSessionInvitation, ReadsBackOnlyWhatItWrites) {
  LSKVSMClassSessionInvitation invitation(session(), "teacher-1");
  auto back = LSKVSMClassSessionInvitation::instanceWithDictionary(invitation.dictionaryValue());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isEqual(invitation));
  EXPECT_EQ(back->hash(), invitation.hash());

  PFValue::Dictionary good = invitation.dictionaryValue();
  // Copies the accepted dictionary and changes one key. A null value means the key is removed, so
  // passing PFValue() tests a missing key and not a stored null.
  auto with = [&](const char* key, PFValue value) {
    PFValue::Dictionary d = good;
    if (value.isNull())
      d.erase(key);
    else
      d[key] = std::move(value);
    return d;
  };
  // Each row differs from an accepted dictionary in a single key, so a refusal can only come from
  // that key. The last row makes the teacher identifier 513 characters long, which has to be over
  // the limit.
  const std::vector<std::pair<const char*, PFValue::Dictionary>> refused = {
      {"no invitation identifier", with("invitationIdentifier", PFValue())},
      {"invitation identifier not a UUID", with("invitationIdentifier", "not-a-uuid")},
      {"session as a number", with("sessionIdentifier", 7)},
      {"session that does not parse", with("sessionIdentifier", "7@nowhere")},
      {"empty teacher", with("mentorixIdentifier", "")},
      {"teacher too long", with("mentorixIdentifier", std::string(513, 't'))},
  };
  for (const auto& [what, dictionary] : refused)
    EXPECT_EQ(LSKVSMClassSessionInvitation::instanceWithDictionary(dictionary), nullptr) << what;
}

TEST(LSKCertificatesRequestResult, HasTwoFormsAndNothingElse) {
  // One certificate of one byte and one of two, so the count and each length have to survive.
  auto valid = LSKCertificatesRequestResult::resultWithCertificateDataCollection({PFData{1}, PFData{2, 3}});
  auto back = LSKCertificatesRequestResult::resultWithDictionary(valid->dictionaryValue());
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isValid());
  EXPECT_EQ(back->certificateDatas(), valid->certificateDatas());
  // An invalid answer is a proper form of its own: it reads back as an object whose isValid() is
  // false. A malformed dictionary gives null instead, so the two can be told apart.
  auto invalid = LSKCertificatesRequestResult::resultWithDictionary(LSKCertificatesRequestResult::invalidResult()->dictionaryValue());
  ASSERT_NE(invalid, nullptr);
  EXPECT_FALSE(invalid->isValid());
  // None of these is either form: no keys at all, certificates that are not a list, a list holding
  // a number, and invalidRequest present but false.
  for (const PFValue::Dictionary& d : std::vector<PFValue::Dictionary>{
           {}, {{"certificates", "x"}}, {{"certificates", PFValue::array({PFValue(1)})}}, {{"invalidRequest", false}}})
    EXPECT_EQ(LSKCertificatesRequestResult::resultWithDictionary(d), nullptr) << PFValue(d).description();
}

TEST(LSKRelayonServiceConfiguration, AddressesAndTheSettingThatIsNotThere) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    unsigned short port;
  };
  // Ports 0, 65536 and 80x are refused, as are an empty host and one with a space. A host that
  // contains colons needs brackets, which are then stripped: [::1]:443 gives host ::1 and port
  // 443, while ::1:443 without them is refused.
  for (const Case& c : std::vector<Case>{{"relay.school.example:7390", true, "relay.school.example", 7390},
                                         {"127.0.0.1:1", true, "127.0.0.1", 1},
                                         {"[::1]:443", true, "::1", 443},
                                         {"::1:443", false, "", 0},
                                         {"host", false, "", 0},
                                         {"host:", false, "", 0},
                                         {":80", false, "", 0},
                                         {"host:0", false, "", 0},
                                         {"host:65536", false, "", 0},
                                         {"host:80x", false, "", 0},
                                         {"ho st:80", false, "", 0},
                                         {"[::1]443", false, "", 0}}) {
    // Made anew for each row, so a value left by the row before cannot satisfy the checks.
    std::string host;
    unsigned short port = 0;
    EXPECT_EQ(LSKRelayonServiceConfiguration::parseAddress(c.text, &host, &port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }

  // Has to stand before the first read of the settings, since the next check counts on finding no
  // address.
  PFTestHome home;
  PFErrorRef error;
  EXPECT_FALSE(LSKRelayonServiceConfiguration::currentConfiguration(&error));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  EXPECT_EQ(error->localizedDescription(), "No relay service is set up on this computer.");
  // A set address with what goes with it missing names the first missing key.
  PFUserDefaults defaults(LSKRelayonServiceSuiteName);
  // This address parses, so the lookup gets past it and stops at the certificate setting.
  EXPECT_TRUE(defaults.setObjectForKey(PFValue("relay:7390"), LSKRelayonServiceAddressKey));
  EXPECT_FALSE(LSKRelayonServiceConfiguration::currentConfiguration(&error));
  EXPECT_EQ(*error->userInfo().at(kLSKInvalidParameterErrorKey).stringValue(), LSKRelayonServiceCertificateKey);
  // Without a port the address no longer parses. The certificate is still missing too, but the
  // error now names the address, which shows that it is checked first.
  EXPECT_TRUE(defaults.setObjectForKey(PFValue("relay"), LSKRelayonServiceAddressKey));
  EXPECT_FALSE(LSKRelayonServiceConfiguration::currentConfiguration(&error));
  EXPECT_EQ(*error->userInfo().at(kLSKInvalidParameterErrorKey).stringValue(), LSKRelayonServiceAddressKey);
}

TEST(LSKRelayonMessageCannon, AddressesAccountsAndSaysWhatIsWrong) {
  auto relay = std::make_shared<RecordingRelay>();
  LSKRelayonMessageCannon cannon(relay);
  auto yo = std::make_shared<LSKYoRelayonMessage>("remote-flush");
  // Selects the way of sending: with this option the relay is not asked for a reply, while the
  // null options in the second call lead to sendMessageWithReply().
  auto fireAndForget = std::make_shared<LSKRelayonMessageOptions>();
  fireAndForget->setFireAndForget(true);
  std::vector<PFErrorRef> results;
  // Each send reports here once, with null for success, so the size of the list tells when all
  // calls are done.
  auto record = [&](PFErrorRef error) { results.push_back(error); };
  // An account or an address reaches the same address; waiting or not.
  cannon.sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(yo, " Teacher@School.example", "ann@school.example",
                                                                            fireAndForget, record);
  cannon.sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(yo, "vorelid:TEACHER@school.example",
                                                                            "ann@school.example", nullptr, record);
  // An empty source account is refused before anything reaches the relay.
  cannon.sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(yo, "teacher@school.example", "",
                                                                            fireAndForget, record);
  // The prefix with nothing behind it names no account, so the destination is refused.
  cannon.sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(yo, "vorelid:", "ann@school.example",
                                                                            fireAndForget, record);
  // This cannon has no relay and is a temporary that is gone when the statement ends, yet its
  // completion still has to be called for the wait below to finish.
  LSKRelayonMessageCannon(nullptr).sendRelayonMessageDestinationAddressSourceVorelIDOptionsCompletion(
      yo, "teacher@school.example", "ann@school.example", fireAndForget, record);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return results.size() == 5; }));
  // Of the five calls, the two valid ones reach the relay.
  ASSERT_EQ(relay->sent.size(), 2u);
  for (const auto& sent : relay->sent) {
    EXPECT_EQ(sent.destination, "vorelid:teacher@school.example");
    EXPECT_EQ(sent.source, "vorelid:ann@school.example");
    EXPECT_EQ(LSKYoRelayonMessage::instanceWithDictionary(sent.message)->message(), "remote-flush");
  }
  EXPECT_FALSE(relay->sent[0].expectsReply);
  EXPECT_TRUE(relay->sent[1].expectsReply);
  std::vector<std::string> failures;
  // Turns each failure into a short word: the missing relay by its error code, the others by the
  // parameter their error names. Successes are null and are passed over.
  for (const auto& error : results)
    if (error) failures.push_back(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable)
                                      ? "no relay"
                                      : *error->userInfo().at(kLSKInvalidParameterErrorKey).stringValue());
  // Failures are listed as they completed, which has to be the order of the calls.
  EXPECT_EQ(failures, (std::vector<std::string>{"sourceVorelID", "destinationAddress", "no relay"}));
}

TEST(LSKCertificateExchangeBroadcastHandler, ServesOnlyTheTeachersAccountAndTheAuthenticatedRequester) {
  class Delegate : public LSKCertificateExchangeBroadcastHandlerDelegate {
   public:
    // Filled only by requests that get through the handler's own checks, so it shows which ones
    // were stopped earlier.
    std::vector<std::string> requesters;
    LSKCertificatesRequestResultRef
    certificateExchangeHandlerNeedsCertificatesForRequesterSourceRoleDestinationRoleControlGroupIdentifierDestinationDeviceIdentifierRequesterCertificate(
        const std::shared_ptr<LSKCertificateExchangeBroadcastHandler>&, const std::string& requester, long, long,
        const FWFControlGroupIdentifierRef&, const std::string&, const std::optional<PFData>&, PFErrorRef* error) override {
      requesters.push_back(requester);
      // The comma expression sets the error first and then returns null.
      if (requester == "fails@school.example")
        return PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorMissingMentorixCertificate)), nullptr;
      return LSKCertificatesRequestResult::resultWithCertificateDataCollection({PFData{7}});
    }
  };
  auto relay = std::make_shared<RecordingRelay>();
  auto delegate = std::make_shared<Delegate>();
  // The account is given in mixed case while the messages address it in lower case, so the
  // handler's comparison must ignore case.
  auto handler = std::make_shared<LSKCertificateExchangeBroadcastHandler>(
      relay, [] { return std::optional<std::string>("Teacher@School.example"); });
  handler->setDelegate(delegate);
  auto broadcaster = std::make_shared<LSKRelayonMessageBroadcaster>(relay);
  // Adding the handler is what makes the broadcaster observe the relay, as the assertion that
  // follows shows.
  broadcaster->addHandler(handler);
  ASSERT_TRUE(relay->incoming);

  const PFValue::Dictionary request{{"messageType", "certificateRequest"},
                                    {"destinationDeviceIdentifier", "192.0.2.10"},
                                    {"controlGroupIdentifier", session()->groupIdentifier()->stringValue()},
                                    {"sourceRole", 0},
                                    {"destinationRole", 1}};
  // Counts on the answer coming before incoming() returns: the reply is captured by reference and
  // handed back straight away.
  auto deliver = [&](const PFValue::Dictionary& message, const std::string& from, const std::string& to) {
    PFValue::Dictionary reply;
    relay->incoming(message, from, to, [&reply](const PFValue::Dictionary& r) { reply = r; });
    return reply;
  };
  const std::string teacher = "vorelid:teacher@school.example";
  // Copies of the good request, each spoiled in one point: a role given as text, a requester other
  // than the sender, and an oversize certificate.
  PFValue::Dictionary badRole = request, claim = request, bigCertificate = request;
  badRole["sourceRole"] = "0";
  claim["requester"] = "bob@school.example";
  // 64 * 1024 + 1 is 65537 bytes, one more than 64 KiB.
  bigCertificate["requesterCertificate"] = PFData(64 * 1024 + 1, 1);
  struct Case {
    const char* what;
    PFValue::Dictionary message;
    std::string from, to;
    bool valid;
  };
  for (const Case& c : std::vector<Case>{{"served", request, "vorelid:ann@school.example", teacher, true},
                                         {"to another account", request, "vorelid:ann@school.example",
                                          "vorelid:bob@school.example", false},
                                         {"role as text", badRole, "vorelid:ann@school.example", teacher, false},
                                         {"claims another requester", claim, "vorelid:ann@school.example", teacher, false},
                                         {"oversize certificate", bigCertificate, "vorelid:ann@school.example", teacher,
                                          false}}) {
    auto result = LSKCertificatesRequestResult::resultWithDictionary(deliver(c.message, c.from, c.to));
    // A refused request is still answered, with a result that reads back but is not valid. Null
    // here would mean that the reply was no certificate answer at all.
    ASSERT_NE(result, nullptr) << c.what;
    EXPECT_EQ(result->isValid(), c.valid) << c.what;
  }
  // Only the served request reached the delegate, and its requester is the sender without the
  // vorelid: prefix.
  EXPECT_EQ(delegate->requesters, (std::vector<std::string>{"ann@school.example"}));
  // The delegate's error goes back as such; other kinds are not this handler's.
  auto failed = deliver(request, "vorelid:fails@school.example", teacher);
  EXPECT_EQ(failed.at(LSKRelayonErrorCodeReplyKey).integerValue(), LSKErrorMissingMentorixCertificate);
  auto unhandled = deliver(LSKYoRelayonMessage("hi").dictionaryValue(), "vorelid:ann@school.example", teacher);
  EXPECT_EQ(unhandled.at(LSKRelayonErrorCodeReplyKey).integerValue(), LSKErrorUnsupported);
  // Once its only handler is removed, the broadcaster stops observing the relay.
  broadcaster->removeHandler(handler);
  EXPECT_FALSE(relay->incoming);
}

TEST(LSKRelayonRequestService, RefusesIncompleteRequestsAndReportsAMissingRelay) {
  auto service = std::make_shared<LSKRelayonRequestService>(std::make_shared<RecordingRelay>());
  // Expects a refusal and returns the parameter the error names. If no error was set it returns an
  // empty string, which then fails the caller's comparison.
  auto named = [&](std::shared_ptr<KXTTaskRequest> request) {
    PFErrorRef error;
    EXPECT_EQ(service->operationForRequest(request, &error), nullptr);
    return error ? *error->userInfo().at(kLSKInvalidParameterErrorKey).stringValue() : std::string();
  };
  // The same request is filled in step by step, so the names also show the order of the checks:
  // message, source, destination.
  auto send = std::make_shared<LSKRelayonSendMessageRequest>();
  EXPECT_EQ(named(send), "request.message");
  // An empty dictionary is enough to get past the message check, which asks only whether one was
  // set.
  send->setMessage(PFValue::Dictionary{});
  EXPECT_EQ(named(send), "request.sourceAddress");
  send->setSourceAddress("vorelid:ann@school.example");
  EXPECT_EQ(named(send), "request.destinationAddress");
  // A request of a kind this service does not handle is refused as a whole, not for one of its
  // fields.
  EXPECT_EQ(named(std::make_shared<LSKEmptyRequest>()), "request");

  // An answer to a message nobody delivered.
  auto reply = std::make_shared<LSKRelayonSendMessageRequest>();
  reply->setMessage(PFValue::Dictionary{});
  // With a reply identifier no address is needed: the operation is made, and the unknown
  // identifier is reported only when it runs.
  reply->setReplyIdentifier("R-404");
  PFErrorRef error;
  auto operation = service->operationForRequest(reply, &error);
  ASSERT_NE(operation, nullptr);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_TRUE(operation->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorItemNotFound));

  // Without relay primitives every relay request says so.
  auto none = std::make_shared<LSKRelayonRequestService>(nullptr);
  // A missing relay does not keep the operation from being made. The error comes from running it,
  // so callers must look at the finished operation too.
  auto observe = none->operationForRequest(std::make_shared<LSKRelayonObserveMessagesRequest>(), &error);
  ASSERT_NE(observe, nullptr);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(observe);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return observe->isFinished(); }));
  EXPECT_TRUE(observe->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
}

}  // namespace
