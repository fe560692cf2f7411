// Certificate trading for devices the teacher does not trust yet: the
// common-name decoder, the authorizing-client tracker, the single-flight
// certificate fetcher, the untrusted connection and the staged certificate.

#include <gtest/gtest.h>

#include "MentorixKit/classsession/MXKAuthorizingClientTracker.h"
#include "MentorixKit/classsession/MXKDeviceCoursePairIdentifier.h"
#include "MentorixKit/classsession/MXKRelayonCertificateFetcher.h"
#include "MentorixKit/classsession/MXKRemoteStagedCertificatePersistentIDProvider.h"
#include "MentorixKit/classsession/MXKUntrustedDeviceConnectionManager.h"
#include "MentorixKit/classsession/MXKVSMTrustDecoder.h"
#include "MentorixKit/classsession/tests/MXKDeviceConnectionTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCertificateValidating.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/lessonarykit/values/LSKDevice.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateRequest.h"
#include "platform/lessonarykit/requests/LSKFetchStagedAdHocIdentityCertificateResultObject.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

using mxk_test::ScriptedDevice;
using mxk_test::ScriptedOperation;

TEST(VSMTrustDecoder, ReadsTheIdentifierBetweenTheMarkerAndTheLastSpace) {
  // What follows the last space, such as X or 7F3A, is not part of the identifier but must be
  // there: in \"member: VSM 2049\" the last space belongs to the marker, so nothing lies between
  // the two. The empty string and the single space check that input shorter than the marker gives
  // no identifier.
  struct Case {
    const char* commonName;
    std::optional<std::string> identifier;
  } cases[] = {
      {"member: VSM 4711 X", "4711"},
      {"member: VSM 2049 7F3A", "2049"},
      {"member: VSM ab cd ef", "ab cd"},  // the last space ends it
      {"member: VSM 2049", std::nullopt},  // the last space lies before the identifier
      {"member: VSM  X", std::nullopt},    // empty identifier
      {"member: 4711 X", std::nullopt},    // no marker
      {"", std::nullopt},
      {" ", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MXKVSMTrustDecoder::studentIdentifierFromCommonName(c.commonName), c.identifier) << c.commonName;
}

// Records begin and give-up calls in one list, so a test sees their order as well as their number.
// The text comes from the identifier's stringValue(), for example Authorizing:ann-10.0.0.5.
class RecordingTrackerDelegate : public MXKAuthorizingClientTrackerDelegate {
 public:
  std::vector<std::string> events;
  void authorizingClientTrackerClientDidBeginAuthorizing(MXKAuthorizingClientTracker&,
                                                         const MXKAuthorizingStudentIdentifierRef& client) override {
    events.push_back("begin " + client->stringValue());
  }
  void authorizingClientTrackerClientDidGiveUpAuthorizing(MXKAuthorizingClientTracker&,
                                                          const MXKAuthorizingStudentIdentifierRef& client) override {
    events.push_back("give up " + client->stringValue());
  }
};

class AuthorizingClientTrackerTest : public ::testing::Test {
 protected:
  // Time moves only when a test advances it, so the grace time can be checked to a tenth of a
  // second without waiting.
  PFScopedManualClock clock;
  std::shared_ptr<RecordingTrackerDelegate> delegate = std::make_shared<RecordingTrackerDelegate>();
  // The grace time is 10 seconds; the steps of 9, 5, 10.1 and 20 seconds in the tests are chosen
  // around it.
  std::shared_ptr<MXKAuthorizingClientTracker> tracker =
      std::make_shared<MXKAuthorizingClientTracker>(10.0, std::make_shared<LSKRunLoopTimerPrimitives>());
  MXKAuthorizingStudentIdentifierRef ann = std::make_shared<MXKAuthorizingStudentIdentifier>("ann", "10.0.0.5");
  // Only the addresses matter: each stands for one connection, and the tracker tells connections
  // apart by pointer. The values are not read.
  int a = 0, b = 0, never = 0;

  void SetUp() override { tracker->setDelegate(delegate); }
  // Moving the clock only makes timers due. The main loop has to run afterwards for them to fire,
  // and it runs until nothing is left, so the events are complete when this returns.
  void advance(double seconds) {
    clock.advance(seconds);
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
  }
};

TEST_F(AuthorizingClientTrackerTest, GraceTimeStartsWithTheLastLostConnectionAndAReturnAnnouncesAgain) {
  tracker->addAuthorizingClientWithConnection(ann, &a);
  // Equal values name one client.
  tracker->addAuthorizingClientWithConnection(std::make_shared<MXKAuthorizingStudentIdentifier>("ann", "10.0.0.5"), &b);
  EXPECT_EQ(delegate->events, std::vector<std::string>{"begin Authorizing:ann-10.0.0.5"});
  // A connection that was never added is ignored: Ann keeps both of hers and no timer starts.
  tracker->lostClientWithConnection(&never);
  // One of two connections is gone, so Ann still counts as authorizing. Only losing the second,
  // below, starts the grace timer.
  tracker->lostClientWithConnection(&a);
  EXPECT_TRUE(tracker->isClientAuthorizing(*ann));
  EXPECT_FALSE(tracker->hasGraceTimerForClient(*ann));
  tracker->lostClientWithConnection(&b);
  EXPECT_FALSE(tracker->isClientAuthorizing(*ann));
  EXPECT_TRUE(tracker->hasGraceTimerForClient(*ann));
  advance(9.0);
  // Ann returns after 9 of the 10 seconds, which cancels the timer and counts as a new beginning.
  tracker->addAuthorizingClientWithConnection(ann, &a);
  EXPECT_FALSE(tracker->hasGraceTimerForClient(*ann));
  // This makes 14 seconds since the loss, well past the old deadline, so a timer that had not been
  // cancelled would have added a give-up event.
  advance(5.0);
  EXPECT_EQ(delegate->events.size(), 2u);  // announced again, never given up
  // A new loss starts a full grace time of its own, so 10.1 seconds from here are enough for the
  // give-up.
  tracker->lostClientWithConnection(&a);
  advance(10.1);
  EXPECT_EQ(delegate->events.back(), "give up Authorizing:ann-10.0.0.5");
  EXPECT_EQ(tracker->connectionCount(), 0u);
}

TEST_F(AuthorizingClientTrackerTest, ARemovedOrResetClientIsForgottenWithoutAWord) {
  tracker->addAuthorizingClientWithConnection(ann, &a);
  tracker->lostClientWithConnection(&a);
  // Removal happens while the grace timer runs. The timer has to go with the client, or the 20
  // seconds below would report Ann as given up.
  tracker->removeAuthorizedClient(ann);
  advance(20);
  // A client without an address is allowed; its text then ends in (null).
  auto bob = std::make_shared<MXKAuthorizingStudentIdentifier>("bob", std::nullopt);
  tracker->addAuthorizingClientWithConnection(bob, &b);
  tracker->lostClientWithConnection(&b);
  // Does for every client what the removal did for one: Bob's running timer ends and no give-up
  // follows.
  tracker->reset();
  advance(20);
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"begin Authorizing:ann-10.0.0.5", "begin Authorizing:bob-(null)"}));
}

// A fetch that ends when the test says.
class HeldOperation : public KXTOperation {
 protected:
  // Does nothing, so the operation stays unfinished until a test ends it or it is cancelled.
  void main() override {}
  // Cancelling ends the operation on a later turn of the main loop and not inside the cancel call.
  // The block holds a strong reference, so the operation lives until then even if everyone else
  // has let go of it.
  void didCancel() override {
    auto self = sharedAs<HeldOperation>();
    PFRunLoop::main().performBlock([self] { self->endOperationWithError(KXTErrorWithCodeAndUserInfo(404)); });
  }
};

class CertificateFetcherTest : public ::testing::Test {
 protected:
  // The fetcher asks for this through a function at the time of a fetch, so a test can take the
  // teacher away after the fetcher has been made.
  std::optional<std::string> teacher = "teacher@school";
  std::vector<std::shared_ptr<HeldOperation>> made;
  std::vector<MXKRelayonCertificateFetchParameters> parameters;
  // The factory keeps the parameters and the operation of every fetch that is really started. The
  // size of made is therefore the number of fetches, while completions counts the callers that
  // were answered.
  std::shared_ptr<MXKRelayonCertificateFetcher> fetcher = std::make_shared<MXKRelayonCertificateFetcher>(
      nullptr, nullptr,
      [this](const MXKRelayonCertificateFetchParameters& p) {
        parameters.push_back(p);
        made.push_back(std::make_shared<HeldOperation>());
        return made.back();
      },
      [this] { return teacher; });
  FWFControlSessionIdentifierRef session = mxk_test::makeSession();
  std::vector<std::string> completions;

  // The tag identifies the caller in completions. The student identifier is derived from the
  // account, so ann@school becomes s-ann@school.
  void fetch(const std::string& student, const std::string& device, const std::string& tag) {
    fetcher->fetchCertificatesForStudentVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierCompletion(
        student, device, "s-" + student, session, [this, tag] { completions.push_back(tag); });
  }
  void settle() { EXPECT_TRUE(PFRunMainLoopUntilIdle()); }
  // Completions refer to the fixture: let every one run before it goes.
  void TearDown() override {
    fetcher->cancelAllInProgressFetches();
    // Cancelled operations finish only on a later turn of the loop, so this waits for each one
    // made in the test.
    PFRunMainLoopUntil([&] {
      for (auto& op : made)
        if (!op->isFinished()) return false;
      return true;
    });
    settle();
  }
};

TEST_F(CertificateFetcherTest, OneFetchPerKeyAndItsCompletionsRunAfterItInOrder) {
  fetch("ann@school", "10.0.0.5", "first");
  fetch("ann@school", "10.0.0.5", "second");
  fetch("ann@school", "10.0.0.6", "other device");
  // Three calls but two operations: the second caller joined the running fetch for the same
  // student and device, while another device is another key.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(parameters[0].mentorixVorelID, "teacher@school");
  EXPECT_EQ(parameters[0].studentIdentifier, "s-ann@school");
  // Gives an early completion the chance to show itself; none may run while its fetch is still
  // open.
  settle();
  EXPECT_TRUE(completions.empty());
  // Ending one operation answers both callers that share it, in the order in which they asked.
  made[0]->endOperationWithResultObject(nullptr);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completions.size() == 2; }));
  EXPECT_EQ(completions, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(fetcher->inProgressFetchCount(), 1u);
  fetch("ann@school", "10.0.0.5", "again");  // the finished fetch's key is free again
  EXPECT_EQ(made.size(), 3u);
}

TEST_F(CertificateFetcherTest, CancellingAllRunsThePendingCompletionsAndWithoutTheTeacherNothingIsFetched) {
  fetch("ann@school", "10.0.0.5", "ann");
  fetch("bob@school", "10.0.0.7", "bob");
  fetcher->cancelAllInProgressFetches();
  // The fetcher forgets its fetches within the cancel call, although the operations have not ended
  // yet. The completions come later, which is why the next line waits.
  EXPECT_EQ(fetcher->inProgressFetchCount(), 0u);
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return completions.size() == 2; }));
  teacher.reset();
  fetch("carl@school", "10.0.0.8", "no teacher");
  // No wait here: without a teacher the completion runs before fetch() returns, so the caller is
  // still answered, and the unchanged size of made shows that no operation was created.
  EXPECT_EQ(completions.back(), "no teacher");
  EXPECT_EQ(made.size(), 2u);
}

// Logs every question the connection manager asks, which makes the order of its steps visible:
// expect, course, account, fetch, and at the end invalidated. The three fields below set the
// answers.
class RecordingUntrustedDelegate : public MXKUntrustedDeviceConnectionManagerDelegate {
 public:
  std::set<std::string> expected{"s-ann"};
  bool courseTradesCertificates = true;
  std::map<std::string, std::string> accounts{{"s-ann", "ann@school"}};
  std::vector<std::string> events;
  // Holds the fetch's completion until the test calls it, so the connection can be examined while
  // a fetch is pending.
  Completion pendingFetch;

  std::optional<std::string> untrustedDeviceConnectionManagerVorelIDForStudentIdentifier(
      MXKUntrustedDeviceConnectionManager&, const std::string& student) override {
    events.push_back("account " + student);
    auto it = accounts.find(student);
    return it == accounts.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool untrustedDeviceConnectionManagerShouldExpectStudentWithIdentifier(MXKUntrustedDeviceConnectionManager&,
                                                                         const std::string& student) override {
    events.push_back("expect " + student);
    return expected.count(student) > 0;
  }
  bool untrustedDeviceConnectionManagerCourseShouldFetchCertificates(MXKUntrustedDeviceConnectionManager&,
                                                                     const FWFControlGroupIdentifierRef&) override {
    events.push_back("course");
    return courseTradesCertificates;
  }
  void untrustedDeviceConnectionManagerDidInvalidate(MXKUntrustedDeviceConnectionManager&) override {
    events.push_back("invalidated");
  }
  void untrustedDeviceConnectionManagerFetchCertificatesForVorelIDFromDeviceWithIdentifierStudentIdentifierClassSessionIdentifierTaskClientCompletion(
      MXKUntrustedDeviceConnectionManager&, const std::string& vorelID, const std::string& device,
      const std::string& student, const FWFControlSessionIdentifierRef&, const std::shared_ptr<KXTTaskClient>& client,
      Completion completion) override {
    // The word client is added only when a task client was passed along, so the expected string
    // also checks that the connection's client reaches the fetch.
    events.push_back("fetch " + vorelID + " " + device + " " + student + (client ? " client" : ""));
    pendingFetch = std::move(completion);
  }
};

class UntrustedDeviceTest : public mxk_test::ConnectionTest {
 protected:
  std::shared_ptr<ScriptedDevice> device = ScriptedDevice::make();
  std::shared_ptr<RecordingUntrustedDelegate> delegate = std::make_shared<RecordingUntrustedDelegate>();

  // Attaches the scripted device to one end of a pair and gives the other end to a new manager.
  // The device is connected first so that it can answer the manager's first request.
  std::shared_ptr<MXKUntrustedDeviceConnectionManager> connect() {
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->server()->connectWithClientTransport(deviceEnd);
    return MXKUntrustedDeviceConnectionManager::managerWithSessionIdentifierTransportDelegate(session, teacherEnd,
                                                                                              delegate);
  }
  // Reads the log and keeps no flag of its own, so clearing the events between cases also resets
  // this answer.
  bool invalidated() const {
    return std::find(delegate->events.begin(), delegate->events.end(), "invalidated") != delegate->events.end();
  }
};

TEST_F(UntrustedDeviceTest, AnExpectedStudentsCertificatesAreFetchedThenTheConnectionEnds) {
  device->properties = {{LSKDeviceUserIdentifierKey, PFValue("s-ann")},
                        {LSKDeviceTrustedExchangeIdentifierKey, PFValue("10.0.0.5")}};
  // Only a weak reference is kept, so the manager has to stay alive by itself while the fetch is
  // pending; the lock below would fail otherwise.
  std::weak_ptr<MXKUntrustedDeviceConnectionManager> weak = connect();
  ASSERT_TRUE(waitFor([&] { return delegate->pendingFetch != nullptr; }));
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"expect s-ann", "course", "account s-ann", "fetch ann@school 10.0.0.5 s-ann client"}));
  auto manager = weak.lock();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->trustedExchangeIdentifier(), "10.0.0.5");
  // The client is marked as untrusted in its user info, so code that receives it can tell it from
  // an ordinary device client.
  EXPECT_EQ(manager->client()->userInfo().count(LSKTaskClientUntrustedKey), 1u);
  // Drops the test's own reference; with it held, the wait for the manager's end below could not
  // succeed.
  manager.reset();
  delegate->pendingFetch();
  ASSERT_TRUE(waitFor([&] { return invalidated(); }));
  // The delegate still stores the completion at this point, so the manager can go only if that
  // completion does not own it.
  EXPECT_TRUE(waitFor([&] { return weak.expired(); }));
}

TEST_F(UntrustedDeviceTest, EveryFailingStepEndsTheConnectionBeforeTheNext) {
  // Each row stops at a different step, and its event list shows that no later step was reached.
  // With no user identifier not even the expect question is asked, and the log holds only
  // invalidated.
  struct Case {
    const char* name;
    PFValue::Dictionary properties;
    bool courseTrades;
    std::vector<std::string> events;
    long lskCode;  // 0: no error
  } cases[] = {
      {"unexpected student", {{LSKDeviceUserIdentifierKey, PFValue("s-eve")}, {LSKDeviceTrustedExchangeIdentifierKey, PFValue("x")}},
       true, {"expect s-eve", "invalidated"}, 202},
      {"course without relay certificates", {{LSKDeviceUserIdentifierKey, PFValue("s-ann")}}, false,
       {"expect s-ann", "course", "invalidated"}, 0},
      {"no exchange identifier", {{LSKDeviceUserIdentifierKey, PFValue("s-ann")}}, true,
       {"expect s-ann", "course", "invalidated"}, 12},
      {"no user", {}, true, {"invalidated"}, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One delegate and one device serve all rows, so the log, the course's answer and the
    // properties are set anew before each connection.
    delegate->events.clear();
    delegate->courseTradesCertificates = c.courseTrades;
    device->properties = c.properties;
    // A strong reference this time, because the error is read after the manager has invalidated
    // itself.
    auto manager = connect();
    ASSERT_TRUE(waitFor([&] { return invalidated(); }));
    EXPECT_EQ(delegate->events, c.events);
    // A course that does not trade certificates is a normal end and leaves no error. An unexpected
    // student gives 202, and a missing user or exchange identifier gives 12.
    if (c.lskCode) {
      ASSERT_TRUE(manager->invalidationError());
      EXPECT_EQ(manager->invalidationError()->code(), c.lskCode);
    } else {
      EXPECT_FALSE(manager->invalidationError());
    }
  }
  // No manager from the four rows may still be counted, since each one left over would use up a
  // place under the limit on live managers.
  EXPECT_EQ(MXKUntrustedDeviceConnectionManager::liveManagerCount(), 0u);
}

TEST_F(UntrustedDeviceTest, UntrustedConnectionsAreCappedInNumberAndInTime) {
  PFScopedManualClock clock;
  // The devices hold back their answer, so no manager can move on and end early; all of them stay
  // live until time runs out.
  device->holdsFetch = true;
  std::vector<std::shared_ptr<MXKUntrustedDeviceConnectionManager>> managers;
  // Fills the limit exactly. Every one of these must be created, and the next attempt is the first
  // to be refused.
  for (std::size_t i = 0; i < MXKUntrustedDeviceConnectionManager::kMaximumLiveManagers; ++i) managers.push_back(connect());
  for (auto& manager : managers) ASSERT_TRUE(manager);
  std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
  KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
  EXPECT_FALSE(MXKUntrustedDeviceConnectionManager::managerWithSessionIdentifierTransportDelegate(session, teacherEnd,
                                                                                                  delegate));
  // A refusal returns null and also closes the transport that was passed in, so the device's end
  // is not left waiting on a connection nobody serves.
  EXPECT_TRUE(teacherEnd->isClosed());
  clock.advance(MXKUntrustedDeviceConnectionManager::kMaximumLifetime + 1);
  // The test still holds all the managers, so the count falls because they were invalidated and
  // not because they were destroyed.
  ASSERT_TRUE(waitFor([&] { return MXKUntrustedDeviceConnectionManager::liveManagerCount() == 0; }));
  for (auto& manager : managers) EXPECT_EQ(manager->invalidationError()->code(), LSKErrorTimedOut);
  // The places are free again after the timeouts, so a new connection is accepted.
  auto another = connect();
  ASSERT_TRUE(another);
  another->invalidate();
  ASSERT_TRUE(waitFor([&] { return MXKUntrustedDeviceConnectionManager::liveManagerCount() == 0; }));
}

// Answers the staged-certificate request with `data` (none when empty).
class StagedCertificateTest : public mxk_test::ConnectionTest {
 protected:
  PFTestHome home;
  std::shared_ptr<ScriptedDevice> device = ScriptedDevice::make();
  std::shared_ptr<KXTTaskClient> client = std::make_shared<KXTTaskClient>();

  // Passes each request straight to the connected client, so the provider under test talks to the
  // scripted device through a real task connection.
  class Performer : public LSKRequestPerformingProtocol {
   public:
    explicit Performer(std::shared_ptr<KXTTaskClient> client) : client_(std::move(client)) {}
    std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& r) override {
      return client_->prepareTaskOperationForRequest(r);
    }
    std::shared_ptr<KXTTaskClient> client_;
  };
  // Refuses any certificate with error 28, whatever its content, so a test can separate the
  // validator's verdict from the parsing of the data.
  class Refusing : public MXKCertificateValidating {
   public:
    bool isCertificateValid(const LSKCertificateRef&, PFErrorRef* error) const override {
      if (error) *error = MXKError(28);
      return false;
    }
  };

  void SetUp() override {
    ConnectionTest::SetUp();
    std::shared_ptr<KXTInProcessTransport> teacherEnd, deviceEnd;
    KXTInProcessTransport::makePair(&teacherEnd, &deviceEnd);
    device->server()->connectWithClientTransport(deviceEnd);
    client->connectWithTransport(teacherEnd);
  }
  void TearDown() override { client->invalidate(); }
  // Replaces the device's script for the fetches that follow. With nullopt the request still
  // succeeds, but the result carries no certificate.
  void answerWith(std::optional<PFData> data) {
    device->answer = [data](ScriptedOperation& operation) {
      auto result = std::make_shared<LSKFetchStagedAdHocIdentityCertificateResultObject>();
      result->setStagedAdHocIdentityCertificate(data);
      operation.endOperationWithResultObject(result);
    };
  }
  // Makes a new provider for each call, so no validator carries over from one call to the next.
  // Without an argument the provider keeps the validator it was built with.
  std::pair<std::optional<PFData>, PFErrorRef> fetch(std::shared_ptr<const MXKCertificateValidating> validator = nullptr) {
    auto provider = std::make_shared<MXKRemoteStagedCertificatePersistentIDProvider>(std::make_shared<Performer>(client));
    if (validator) provider->setCertificateValidator(validator);
    bool done = false;
    std::pair<std::optional<PFData>, PFErrorRef> outcome;
    // The completion writes into this function's locals by reference, so the function waits for
    // done before it returns the outcome.
    provider->fetchPersistentIDWithCompletion([&](std::optional<PFData> id, PFErrorRef error) {
      outcome = {id, error};
      done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done; }));
    return outcome;
  }
};

TEST_F(StagedCertificateTest, AValidStagedCertificateIsKeptAndEveryFailureIsReported) {
  LSKIdentityConfiguration configuration("member: VSM 4711 A");
  // The certificate is valid from a minute ago for 365 days, so it is inside its validity period
  // when it is checked, with some room at the start.
  configuration.setValidityStartDate(PFDate::now().dateByAddingTimeInterval(-60));
  configuration.setValidityInterval(365 * 86400.0);
  auto certificate = LSKIdentity::makeIdentityWithConfiguration(configuration)->certificate();

  answerWith(certificate->dataRepresentation());
  auto [id, error] = fetch();
  // The structured binding gives either an identifier or an error; on failure the error is
  // printed, since it says which step went wrong.
  ASSERT_TRUE(id) << PFVerboseDescription(error);
  auto keychain = LSKKeychainProvider::sharedProvider().keychain();
  // Having an identifier is not enough: the item it names has to lie in the access group for
  // staged certificates.
  EXPECT_EQ(keychain->accessGroupOfItemWithPersistentID(*id), MXKStagedCertificateAccessGroup);

  // The device still sends the same good certificate, so only the validator can be the cause, and
  // its error comes back with its code.
  auto refused = fetch(std::make_shared<Refusing>());
  EXPECT_FALSE(refused.first);
  EXPECT_TRUE(refused.second && refused.second->code() == 28);

  // An answer without a certificate gives the same code as the refusal above, 28, although no
  // validator was set.
  answerWith(std::nullopt);
  auto none = fetch();
  EXPECT_TRUE(none.second && none.second->domain() == MXKErrorDomain && none.second->code() == 28);

  // Data that cannot be read as a certificate gives code 11 in the LSK domain, so a caller can
  // tell it from a missing or refused certificate, which gives 28.
  answerWith(PFDataFromString("not a certificate"));
  auto garbage = fetch();
  EXPECT_TRUE(garbage.second && garbage.second->domain() == LSKErrorDomain && garbage.second->code() == 11);

  // Here the request itself fails, and the device's error arrives with its domain and code
  // unchanged: 3 goes in and 3 comes out.
  device->answer = [](ScriptedOperation& operation) { operation.endOperationWithError(LSKErrorWithCodeAndUserInfo(3)); };
  auto failed = fetch();
  EXPECT_TRUE(failed.second && failed.second->domain() == LSKErrorDomain && failed.second->code() == 3);
}

}  // namespace
