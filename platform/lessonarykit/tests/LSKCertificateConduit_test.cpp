// Fetching a student's certificates over the relay service, and the relay
// addresses of accounts.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/relay/LSKCertificateConduitResult.h"
#include "platform/lessonarykit/relay/LSKConcreteRelayonAddressTranslator.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"
#include "platform/lessonarykit/LSKTimerPrimitivesProvider.h"

namespace {

PFData bytes(const std::string& text) { return PFData(std::vector<std::uint8_t>(text.begin(), text.end())); }

// Used both for the request and for the expected message, so the two cannot drift apart.
FWFControlGroupIdentifierRef groupIdentifier() {
  return FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:4");
}

// A relay that records what it is asked to send and answers when told to.
class FakeRelay : public LSKRelayonPrimitives {
 public:
  // Held by shared pointer in the relay's list, in the cancelable returned to the caller and in a
  // posted answer, so a cancel marked through one is seen by the others.
  struct Sent {
    PFValue::Dictionary message;
    std::string source;
    std::string destination;
    ReplyHandler reply;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Sent>> sent;

  // Only records the message and never replies by itself; without a call to `answer` the exchange
  // stays open. Cancelling just sets the entry's flag, which tests can read afterwards.
  LSKCancelableRef sendMessageWithReply(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                        const std::string& destinationAddress, ReplyHandler replyHandler) override {
    auto entry = std::make_shared<Sent>(Sent{message, sourceAddress, destinationAddress, std::move(replyHandler)});
    sent.push_back(entry);
    return PFMakeCancelable([entry] { entry->cancelled = true; });
  }

  // Replies to the latest message, so something must have been sent first: `back()` on an empty
  // vector is undefined. The reply runs in a later turn of the main loop, and the flag is read
  // only then, so a cancel made in between still suppresses it.
  void answer(PFValue::Dictionary reply, PFErrorRef error = nullptr) {
    auto entry = sent.back();
    PFRunLoop::main().performBlock([entry, reply = std::move(reply), error] {
      if (!entry->cancelled) entry->reply(reply, error);
    });
  }
};

// Each test, or each case of a table, makes its own, so `sent[0]` is the message of that
// operation.
struct Fixture {
  std::shared_ptr<FakeRelay> relay = std::make_shared<FakeRelay>();

  // The relay is a parameter, not taken from the member, so that a test can pass null. The default
  // account has capital letters to show that addresses are normalised on an ordinary fetch.
  std::shared_ptr<KXTOperation> start(std::shared_ptr<LSKRelayonPrimitives> primitives, double timeout = 60.0,
                                      std::string destination = "Student@School.example") {
    // The conduit is a local and is gone when `start` returns, while the operation runs on. The
    // operation must therefore keep alive whatever it needs.
    LSKPrimitiveBackedCertificateConduit conduit(std::move(primitives),
                                                 std::make_shared<LSKConcreteRelayonAddressTranslator>(),
                                                 LSKTimerPrimitivesProvider().makePrimitives(),
                                                 KXTOperationQueue::lsk_backgroundQueue());
    // The roles are 1 for the source and 0 for the destination, and there is no requester
    // certificate; the expected message in the test of a successful fetch relies on these values.
    auto operation =
        conduit
            .operationToFetchCertificateForDestinationVorelIDSourceVorelIDDestinationDeviceIdentifierControlGroupIdentifierSourceRoleDestinationRoleRequesterCertificateTimeout(
                destination, "teacher@school.example", "DEVICE-1", groupIdentifier(), 1, 0, nullptr, timeout);
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    return operation;
  }
  // Gives false when the message does not come, so callers assert on it before they index `sent`.
  bool waitForSend(std::size_t count = 1) {
    return PFRunMainLoopUntil([&] { return relay->sent.size() >= count; });
  }
  static bool waitForEnd(const std::shared_ptr<KXTOperation>& operation) {
    return PFRunMainLoopUntil([&] { return operation->isFinished(); });
  }
};

TEST(LSKPrimitiveBackedCertificateConduit, WithoutARelayFailsClearly) {
  Fixture f;
  // A missing relay is reported through the operation's error like other failures; starting the
  // operation must not crash.
  auto operation = f.start(nullptr);
  ASSERT_TRUE(Fixture::waitForEnd(operation));
  ASSERT_TRUE(operation->error());
  EXPECT_TRUE(operation->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));
  EXPECT_EQ(operation->error()->localizedDescription(), "The relay service is not available on this computer.");
}

TEST(LSKPrimitiveBackedCertificateConduit, AsksTheStudentsAccountAndEndsWithTheCertificates) {
  Fixture f;
  auto operation = f.start(f.relay);
  ASSERT_TRUE(f.waitForSend());
  const auto& sent = *f.relay->sent[0];
  EXPECT_EQ(sent.destination, "vorelid:student@school.example");
  EXPECT_EQ(sent.source, "vorelid:teacher@school.example");
  // The whole dictionary is compared, so an extra key would fail as well. The absent requester
  // certificate adds none.
  EXPECT_EQ(sent.message, (PFValue::Dictionary{
                              {LSKCertificateConduitMessageTypeKey, LSKCertificateConduitRequestMessageType},
                              {LSKCertificateConduitDestinationDeviceIdentifierKey, "DEVICE-1"},
                              {LSKCertificateConduitControlGroupIdentifierKey, groupIdentifier()->stringValue()},
                              {LSKCertificateConduitSourceRoleKey, 1},
                              {LSKCertificateConduitDestinationRoleKey, 0},
                          }));
  // Sending the message does not end the operation; only the reply given next does.
  EXPECT_FALSE(operation->isFinished());

  f.relay->answer({{LSKCertificateConduitCertificatesKey, PFValue::array({bytes("leaf"), bytes("chain")})}});
  ASSERT_TRUE(Fixture::waitForEnd(operation));
  ASSERT_FALSE(operation->error()) << operation->error()->verboseDescription();
  auto result = std::dynamic_pointer_cast<LSKCertificateConduitResult>(operation->resultObject());
  ASSERT_TRUE(result);
  // The certificates come back in the order of the reply.
  EXPECT_EQ(result->certificateDatas(), (std::vector<PFData>{bytes("leaf"), bytes("chain")}));
}

TEST(LSKPrimitiveBackedCertificateConduit, EndsWithTheFailureOfTheExchange) {
  // A null `relayError` means the exchange itself worked and the reply's content is at fault.
  struct Case {
    const char* name;
    PFValue::Dictionary reply;
    PFErrorRef relayError;
    const char* domain;
    long code;
  };
  // In the last case one wrong element spoils the list: the valid "leaf" beside it is not
  // returned, and the operation ends with an error and no result.
  const std::vector<Case> cases = {
      {"the relay's error is passed on", {}, PFError::errorWithDomain("RelayDomain", 9), "RelayDomain", 9},
      {"a reply without certificates", {{"other", 1}}, nullptr, LSKErrorDomain, LSKErrorInvalidCertificateData},
      {"a list that holds something else",
       {{LSKCertificateConduitCertificatesKey, PFValue::array({bytes("leaf"), "text"})}},
       nullptr,
       LSKErrorDomain,
       LSKErrorInvalidCertificateData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    auto operation = f.start(f.relay);
    ASSERT_TRUE(f.waitForSend());
    f.relay->answer(c.reply, c.relayError);
    ASSERT_TRUE(Fixture::waitForEnd(operation));
    ASSERT_TRUE(operation->error());
    EXPECT_TRUE(operation->error()->isErrorWithDomainCode(c.domain, c.code)) << operation->error()->verboseDescription();
    EXPECT_FALSE(operation->resultObject());
  }
}

TEST(LSKPrimitiveBackedCertificateConduit, AnAccountWithoutAnAddressIsAnInvalidParameter) {
  Fixture f;
  // Two spaces leave nothing after trimming, so the translator has no address to give.
  auto operation = f.start(f.relay, 60.0, "  ");
  ASSERT_TRUE(Fixture::waitForEnd(operation));
  ASSERT_TRUE(operation->error());
  EXPECT_TRUE(operation->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorInvalidParameter));
  // The error names the parameter at fault, which tells a bad destination from a bad source.
  EXPECT_EQ(operation->error()->userInfoValue(kLSKInvalidParameterErrorKey), PFValue("destinationVorelID"));
  // The account is checked before the relay is used, so no message goes out.
  EXPECT_TRUE(f.relay->sent.empty());
}

TEST(LSKPrimitiveBackedCertificateConduit, TimesOutAndStopsWaiting) {
  // Put in place before the operation is made, so its timer runs on the manual clock.
  PFScopedManualClock clock;
  Fixture f;
  auto operation = f.start(f.relay, 60.0);
  ASSERT_TRUE(f.waitForSend());
  clock.advance(59.9);
  // Gives a timer that was due too early the chance to fire; at 59.9 of 60 seconds the operation
  // must still be open.
  PFRunLoop::main().runPending();
  EXPECT_FALSE(operation->isFinished());
  clock.advance(0.1);
  ASSERT_TRUE(Fixture::waitForEnd(operation));
  EXPECT_TRUE(operation->error()->isErrorWithDomainCode(LSKErrorDomain, LSKErrorTimedOut));
  // The time-out also cancels the exchange with the relay, so a reply arriving later is dropped.
  EXPECT_TRUE(f.relay->sent[0]->cancelled);
}

TEST(LSKPrimitiveBackedCertificateConduit, CancellingEndsWith404AndStopsTheExchange) {
  PFScopedManualClock clock;
  Fixture f;
  auto operation = f.start(f.relay, 60.0);
  ASSERT_TRUE(f.waitForSend());
  // The message is already out, so this covers a cancel in the middle of an exchange, with no time
  // passed.
  operation->cancel();
  ASSERT_TRUE(Fixture::waitForEnd(operation));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  EXPECT_TRUE(f.relay->sent[0]->cancelled);
  // The time-out was stopped with it: nothing fires later.
  clock.advance(120);
  PFRunLoop::main().runPending();
  // Twice the time-out has gone by, and the error is still the cancel, not replaced by a time-out.
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
}

TEST(LSKConcreteRelayonAddressTranslator, GivesTheAddressOfAnAccount) {
  // White space around an account is trimmed, but inside it means no address, as does a null byte.
  // Only ASCII letters are lowered: the two bytes of Ö pass unchanged. The last entry gives its
  // length of 5 because a plain literal would end at the null byte and become the valid "ann".
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"ann@school.example", "vorelid:ann@school.example"},
      {"  Ann@School.Example\n", "vorelid:ann@school.example"},
      {"b\xC3\x96rk@school.example", "vorelid:b\xC3\x96rk@school.example"},
      {"", std::nullopt},
      {" \t ", std::nullopt},
      {"ann smith@school.example", std::nullopt},
      {std::string("ann\0x", 5), std::nullopt},
  };
  LSKConcreteRelayonAddressTranslator translator;
  for (const auto& [account, address] : cases) {
    SCOPED_TRACE(account);
    EXPECT_EQ(translator.destinationAddressForVorelID(account), address);
  }
}

}  // namespace
