// The relay certificate fetch over a fake relay: certificates that reach the
// school directory, the ones the validator refuses, and errors passed on.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/catalog/MXKCourseCatalogController.h"
#include "MentorixKit/catalog/MXKVSMCourseCatalogController.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/storage/MXKInMemoryObjectStore.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "MentorixKit/daemon/MXKFetchCertificatesOperation.h"
#include "MentorixKit/protocol/MXKSizeThresholdProviding.h"
#include "MentorixKit/catalog/tests/MXKFakeRosterProvider.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/keychain/LSKCertificate.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/relay/LSKPrimitiveBackedCertificateConduit.h"

using namespace mxk_daemon_test;

namespace {

// Answers every message on a later turn of the main loop with the scripted
// certificates, or with the scripted error.
class FakeRelay : public LSKRelayonPrimitives {
 public:
  // Copies of what one call was given, so a test can read them after the operation has finished.
  struct Sent {
    PFValue::Dictionary message;
    std::string source, destination;
  };
  // Raw bytes instead of certificate objects, which lets a test script an entry that is no
  // certificate.
  std::vector<PFData> certificates;
  // When set, it wins over the certificates: the reply dictionary is then empty.
  PFErrorRef error;
  std::vector<Sent> sent;

  LSKCancelableRef sendMessageWithReply(const PFValue::Dictionary& message, const std::string& sourceAddress,
                                        const std::string& destinationAddress, ReplyHandler replyHandler) override {
    // Recorded before any answer is scheduled, so an empty list proves that nothing was asked at
    // all, not merely that no answer came.
    sent.push_back({message, sourceAddress, destinationAddress});
    PFValue::Array list(certificates.begin(), certificates.end());
    PFValue::Dictionary reply{{LSKCertificateConduitCertificatesKey, PFValue(list)}};
    PFErrorRef answer = error;
    // The block runs after this call has returned, so it captures the handler, the reply and the
    // error by value. The operation therefore sees the call return before its handler runs, and
    // changing the script afterwards does not alter a reply already scheduled.
    PFRunLoop::main().performBlock([replyHandler, reply, answer] { replyHandler(answer ? PFValue::Dictionary() : reply, answer); });
    return nullptr;
  }
};

// Sixteen bytes is less than any real certificate takes up, so a validator built with this refuses
// even a well-formed one for its size.
struct TinyThreshold : MXKSizeThresholdProviding {
  std::size_t sizeThreshold() const override { return 16; }
};

// The objects form a chain: the operation gets the controller, the controller gets the directory,
// and the directory is built around the fake roster. What passes the validator ends up in
// roster->ingested, which is where the tests look.
class FetchCertificatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    roster->students = {{"s1", {}}};
    // Must exist before the controller that is built on it. The fixture keeps its own pointer so
    // that a test can swap the directory's validator later.
    directory = std::make_shared<MXKVSMCourseCatalogController>(roster);
    controller = std::make_shared<MXKCourseCatalogController>(std::make_shared<MXKInMemoryObjectStore>(), directory);
  }
  // The teacher's address is given in mixed case on purpose, since the first test expects it in
  // lower case on the wire. Passing null primitives makes an operation that has no relay.
  std::shared_ptr<MXKFetchCertificatesOperation> makeOperation(std::shared_ptr<LSKRelayonPrimitives> primitives) {
    auto session = std::make_shared<FWFControlSessionIdentifier>(roster->organization, 7, 0x0A000002);
    return std::make_shared<MXKFetchCertificatesOperation>("device-1", "Teacher@School.example", "s1@school.example",
                                                           "s1", session, std::move(primitives), controller,
                                                           LSKKeychainProvider::sharedProvider().keychain());
  }
  // Null means the fetch succeeded. The main loop has to turn while waiting, because the fake
  // relay answers from a block queued there.
  PFErrorRef run(const std::shared_ptr<MXKFetchCertificatesOperation>& operation) {
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    EXPECT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    return operation->error();
  }
  // Both values are in seconds, with start relative to now. The defaults give a certificate valid
  // since a minute ago for a year; (-2 * 86400, 86400) gives one that ran out a day ago, and a
  // start of 86400 one that begins tomorrow.
  PFData certificate(double start = -60, double duration = 365 * 86400.0) {
    return makeIdentity("student device", start, duration)->certificate()->dataRepresentation();
  }

  std::shared_ptr<FakeRosterProvider> roster = std::make_shared<FakeRosterProvider>();
  std::shared_ptr<MXKVSMCourseCatalogController> directory;
  std::shared_ptr<MXKCourseCatalogController> controller;
  std::shared_ptr<FakeRelay> relay = std::make_shared<FakeRelay>();
};

TEST_F(FetchCertificatesTest, FetchedCertificatesReachTheDirectory) {
  const PFData good = certificate();
  relay->certificates = {good, PFData{1, 2, 3}};  // the second is no certificate and is left out
  auto operation = makeOperation(relay);
  PFErrorRef error = run(operation);
  EXPECT_EQ(error, nullptr) << PFVerboseDescription(error);
  // Success shows only as a missing error; the certificates go to the directory and not into a
  // result object.
  EXPECT_EQ(operation->resultObject(), nullptr);
  // Comparing the whole list shows that the bytes arrive unchanged and that the unreadable entry
  // neither got through nor failed the fetch. With no readable entry beside it, the same three
  // bytes are an error, as the next test shows.
  EXPECT_EQ(roster->ingested["s1"], std::vector<PFData>{good});

  ASSERT_EQ(relay->sent.size(), 1u);
  const auto& sent = relay->sent[0];
  EXPECT_EQ(sent.source, "vorelid:teacher@school.example");
  EXPECT_EQ(sent.destination, "vorelid:s1@school.example");
  EXPECT_EQ(sent.message.at(LSKCertificateConduitDestinationDeviceIdentifierKey), PFValue("device-1"));
  // The group is rebuilt from the organization and the number 7 that makeOperation put into the
  // session; the session's third value is not part of it.
  EXPECT_EQ(sent.message.at(LSKCertificateConduitControlGroupIdentifierKey),
            PFValue(FWFControlGroupIdentifier(roster->organization, 7).stringValue()));
  EXPECT_EQ(sent.message.at(LSKCertificateConduitSourceRoleKey), PFValue(1));
  EXPECT_EQ(sent.message.at(LSKCertificateConduitDestinationRoleKey), PFValue(0));
  EXPECT_FALSE(sent.message.count(LSKCertificateConduitRequesterCertificateKey));
}

TEST_F(FetchCertificatesTest, RefusedCertificatesAndFailuresEndTheFetchWithTheirError) {
  // One scripted failure and the error expected from it. arrange runs after the loop has reset the
  // relay, the validator and the roster, so it states only what differs from a working fetch.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string domain;
    long code;
  };
  const Case cases[] = {
      {"an expired certificate", [&] { relay->certificates = {certificate(-2 * 86400.0, 86400.0)}; }, MXKErrorDomain,
       MXKErrorCodeCertificateNotTemporallyValid},
      {"a certificate not valid yet", [&] { relay->certificates = {certificate(86400.0)}; }, MXKErrorDomain,
       MXKErrorCodeCertificateNotTemporallyValid},
      {"an oversize certificate",
       [&] {
         // Valid in time and well formed, so only the size limit installed next can refuse it.
         relay->certificates = {certificate()};
         directory->setCertificateValidator(
             std::make_shared<MXKConcreteCertificateValidator>(std::make_shared<TinyThreshold>()));
       },
       MXKErrorDomain, MXKErrorCodeCertificateTooLarge},
      {"a reply without certificates", [&] { relay->certificates = {PFData{1, 2, 3}}; }, LSKErrorDomain,
       LSKErrorInvalidParameter},
      {"the relay's error",
       [&] { relay->error = PFError::errorWithDomain("RelayDomain", 77); }, "RelayDomain", 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The arrange lambdas reach relay through the captured this pointer, so they script this new
    // object and not the one from the case before.
    relay = std::make_shared<FakeRelay>();
    // The oversize case leaves its tiny limit in the directory, which SetUp builds once per test
    // and not once per case.
    directory->setCertificateValidator(std::make_shared<MXKConcreteCertificateValidator>());
    roster->ingested.clear();
    c.arrange();
    PFErrorRef error = run(makeOperation(relay));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), c.domain);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_TRUE(roster->ingested.empty()) << "nothing reaches the directory";
  }
}

TEST_F(FetchCertificatesTest, WithoutRelayOrOnceCancelledNothingIsAsked) {
  PFErrorRef error = run(makeOperation(nullptr));
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->isErrorWithDomainCode(LSKErrorDomain, LSKErrorServiceUnavailable));

  // A good certificate is ready, so a fetch that ran in spite of the cancel would show up in the
  // roster.
  relay->certificates = {certificate()};
  auto operation = makeOperation(relay);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  // Cancelled straight after being queued, before this test turns the main loop again.
  operation->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
  // The fake answers on a later turn, so a few more turns give a late message or reply the chance
  // to appear before the lists are checked.
  for (int i = 0; i < 5; ++i) PFRunLoop::main().runPending();
  EXPECT_TRUE(relay->sent.empty());
  EXPECT_TRUE(roster->ingested.empty());
}

}  // namespace

TEST_F(FetchCertificatesTest, TheHubsRelayFetcherRunsThisFetch) {
  const PFData good = certificate();
  relay->certificates = {good};
  // One level above the other tests: the fetcher makes the operation itself through the maker, and
  // gets the teacher's address from the closure instead of as a constructor argument.
  auto fetcher = std::make_shared<MXKRelayonCertificateFetcher>(
      relay, controller, MXKFetchCertificatesOperation::makerForHub(),
      [] { return std::optional<std::string>("Teacher@School.example"); });
  auto session = std::make_shared<FWFControlSessionIdentifier>(roster->organization, 7, 0x0A000002);
  // The completion carries neither a result nor an error, so the outcome has to be read from the
  // roster.
  bool completed = false;
  fetcher->fetchCertificatesForStudentVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierCompletion(
      "s1@school.example", "device-1", "s1", session, [&] { completed = true; });
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completed; }));
  EXPECT_EQ(roster->ingested["s1"], std::vector<PFData>{good});
  ASSERT_EQ(relay->sent.size(), 1u);
  EXPECT_EQ(relay->sent[0].source, "vorelid:teacher@school.example");
  EXPECT_EQ(relay->sent[0].destination, "vorelid:s1@school.example");
  // A finished fetch must leave the fetcher's count of running ones again.
  EXPECT_EQ(fetcher->inProgressFetchCount(), 0u);
}
