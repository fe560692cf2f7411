/*
 * Takes the reset of a student's managed password through its whole path: the teacher's sign-in,
 * the credential store, the confirmation, the HTTPS call and the reading of the answer. The
 * fixture points the call at a loopback server through a user default, scripts the sign-ins and
 * answers the confirmations itself. Operations run on a background queue while the test turns the
 * main run loop. Time moves only when a test advances the manual clock, so a retry waits until the
 * test lets it go. The last two tests work without queue and server and check the answer table,
 * the retry delays and the credential store directly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "LessonaryViewModelKit/classes/password_reset/LVMAuthenticateAndResetManagedPasswordOperation.h"
#include "LessonaryViewModelKit/classes/password_reset/LVMResetStudentManagedVorelIDPasswordOperation.h"
#include "LessonaryViewModelKit/classes/password_reset/LVMUserCredentialStore.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/primitives/MXKUserDefaultsPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "app/LSAStandInApp.h"
#include "app/LSAVorelIDAuthentication.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/testing/PFTestSupport.h"
#include "platform/foundation/testkit/PFLoopbackHTTPSServer.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/lessonarykit/keychain/LSKKeychainProvider.h"

namespace {

using Reset = LVMResetStudentManagedVorelIDPasswordOperation;
using Operation = LVMAuthenticateAndResetManagedPasswordOperation;
// The same identifier picks the tokens out of a sign-in, files them in a credential and goes out
// as usage_for in the request, so the three must agree.
const std::string kService = "com.vorel.ks.lessonary.pwdchg";

// The server's Response takes its headers before the body. Here they come last so that most
// answers can leave them out.
PFLoopbackHTTPSServer::Response answer(int status, std::string body, PFLoopbackHTTPSServer::Fields headers = {}) {
  return {status, std::move(headers), std::move(body)};
}

// The body is compared as text, so key order and the lack of spaces count: within each object the
// keys stand in alphabetical order. Values are pasted in unescaped, so tests must use names and
// tokens that need no JSON escaping.
std::string expectedBody(const std::string& teacher, const std::string& alternateDSID, const std::string& token,
                         const std::string& student) {
  return "{\"requested_by\":{\"ks_token_info\":{\"alternate_ds_id\":\"" + alternateDSID + "\",\"ks_tokens\":[\"" + token +
         "\"],\"usage_for\":\"" + kService + "\"},\"managed_vorel_id\":\"" + teacher +
         "\"},\"requested_for_managed_vorel_id\":\"" + student + "\"}";
}

class LVMPasswordReset : public ::testing::Test {
 protected:
  void SetUp() override {
    // The app is started before the store is read and the defaults are written. The override then
    // sends the resets of these tests to the loopback server in place of the built-in address.
    app->start();
    store = LVMUserCredentialStore::makeReadingKeychain();
    defaults().setObjectForKey(PFValue(server.urlString("/reset")), Reset::kOverrideURLDefaultsKey);
  }
  // Writes an empty value over the override so that it does not outlive the test. MapsEachAnswer
  // expects the built-in address and sets no override of its own.
  void TearDown() override { defaults().setObjectForKey(PFValue(), Reset::kOverrideURLDefaultsKey); }

  static MXKUserDefaultsPrimitives& defaults() { return *MXK::P()->userDefaults(); }
  LSAVorelIDAuthentication& signIn() { return *app->vorelIDAuthentication(); }

  // Goes through a student record and copies it into the class member. An empty name or a missing
  // Vorel ID is allowed, which is how the bad-input test gets its members.
  std::shared_ptr<MXKClassMember> member(const std::string& givenName, std::optional<std::string> vorelID) {
    MXKStudent student("student-" + givenName);
    student.setGivenName(givenName);
    student.setVorelID(std::move(vorelID));
    auto classMember = MXKClassMember::initWithStudentIdentifier(student.studentIdentifier());
    classMember->updateWithStudent(student);
    return classMember;
  }

  // An operation whose confirmation the test answers; `onConfirm` sees the
  // world as the confirmation is shown.
  std::shared_ptr<Operation> makeOperation(const std::shared_ptr<MXKClassMember>& classMember, bool confirm = true) {
    // Stands in for the alert: it records the name asked about, notes the credential stored at
    // that moment and schedules the answer. With nobody signed in the noted credential is null.
    auto presenter = [this, confirm](const std::string& name, std::function<void()> yes, std::function<void()> no) {
      confirmations.push_back(name);
      credentialAtConfirmation = signIn().signedInUsername() ? store->credentialForUsername(*signIn().signedInUsername())
                                                             : nullptr;
      // The answer is queued on the main run loop instead of given in place, so the presenter has
      // returned its cancelable before the operation hears yes or no. The callbacks are captured
      // by value because the parameters are gone by then.
      PFRunLoop::main().performBlock([yes, no, confirm] { confirm ? yes() : no(); });
      // The operation cancels this to take the alert down. That happens after a plain yes too, not
      // only when the operation is cancelled.
      return PFMakeExplicitCancelable([this] { ++alertsTakenDown; });
    };
    return std::make_shared<Operation>(classMember, presenter, Operation::Services{transport, store});
  }

  // Runs `operation`, moving the clock past each retry delay, until it ends.
  void runToEnd(const std::shared_ptr<KXTOperation>& operation) {
    // A failed ASSERT in this helper ends only the helper, not the calling test, so callers go on
    // to check the operation themselves.
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    // Ten rounds are more than the three tries a call makes, and the bound turns an operation that
    // keeps retrying into a failed test instead of an endless loop.
    for (int round = 0; round < 10 && !operation->isFinished(); ++round) {
      PFRunMainLoopUntil([&] { return operation->isFinished() || clock.clock().pendingTimerCount() > 0; });
      // The longest delay is 10 seconds, so one advance by it fires a pending retry whatever the
      // server's Retry-After asked for.
      if (clock.clock().pendingTimerCount() > 0) clock.advance(Reset::kMaximumRetryDelay);
    }
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  }

  static std::string password(const KXTOperation& operation) {
    auto result = std::dynamic_pointer_cast<LVMTemporaryPassword>(operation.resultObject());
    return result ? result->password() : "<none>";
  }

  // Members are built in this order and destroyed in reverse. The home and the clock come first so
  // that they are there before the app is made, and the server must precede the transport, whose
  // initializer asks it for its certificate file.
  PFTestHome home;
  PFScopedManualClock clock;
  PFLoopbackHTTPSServer server;
  std::shared_ptr<PFHTTPSTransport> transport =
      std::make_shared<PFCurlHTTPSTransport>(PFCurlHTTPSTransport::Configuration{server.trustedCertificatesFile()});
  std::shared_ptr<LSAStandInApp> app = LSAStandInApp::make();
  std::shared_ptr<LVMUserCredentialStore> store;
  std::vector<std::string> confirmations;
  LVMUserCredentialRef credentialAtConfirmation;
  int alertsTakenDown = 0;
};

TEST_F(LVMPasswordReset, SignsInSavesConfirmsAndRetriesUntilTheTemporaryPassword) {
  // The sign-in brings tokens for two services. Only those filed under kService may end up in the
  // request.
  signIn().scriptNext(LSAVorelIDAuthentication::signIn("teacher@school", "dsid-1", {{kService, PFValue("tok-A")},
                                                                                    {"other.service", PFValue("x")}}));
  server.enqueue(answer(503, "", {{"Retry-After", "0"}}));
  server.enqueue(answer(503, "", {{"Retry-After", "0"}}));
  server.enqueue(answer(200, "{\"temporary_password\":\"Xy7-pq\"}"));
  // Capturing starts before the operation is queued, so the checks at the end cover its whole run.
  PFLogCapture log;
  auto operation = makeOperation(member("Ana", "ana@school"));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);

  // An empty store: the sign-in comes first, with no user name filled in,
  // and its credential is stored before the teacher is asked.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return server.requestCount() == 1; }));
  ASSERT_EQ(signIn().shownUsernames(), (std::vector<std::optional<std::string>>{std::nullopt}));
  ASSERT_EQ(confirmations, std::vector<std::string>{"Ana"});
  ASSERT_NE(credentialAtConfirmation, nullptr);
  EXPECT_EQ(credentialAtConfirmation->keystormTokensForServiceIdentifier(kService), LVMUserCredential::Tokens{"tok-A"});
  EXPECT_EQ(credentialAtConfirmation->alternateDSID(), "dsid-1");
  // A second store reads the keychain afresh, which shows that the credential was written there
  // and is not just held in memory.
  EXPECT_EQ(LVMUserCredentialStore::makeReadingKeychain()->usernames(), std::vector<std::string>{"teacher@school"});

  // "Retry-After: 0" is held to the shortest delay: nothing before 3 s.
  for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
    // Waiting for the timer first makes the advance count from the moment the delay began. With a
    // delay of 3 s, 2.5 s must bring no request and the remaining 0.5 s must bring it: from 1
    // request to 2 in the first round, from 2 to 3 in the second.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));
    clock.advance(Reset::kMinimumRetryDelay - 0.5);
    // Running the loop until idle gives a retry that fired too early the chance to reach the
    // server and be counted.
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
    EXPECT_EQ(server.requestCount(), attempt);
    clock.advance(0.5);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return server.requestCount() == attempt + 1; }));
  }
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
  ASSERT_EQ(operation->error(), nullptr) << PFVerboseDescription(operation->error());
  EXPECT_EQ(password(*operation), "Xy7-pq");
  // One confirmation covers the three calls, so there is one alert to take down.
  EXPECT_EQ(alertsTakenDown, 1);

  auto success = operation->mxk_localizedSuccessDescriptionForPlatformOptions(0);
  EXPECT_EQ(success->string(), "Password reset\nTemporary password: Xy7-pq");
  ASSERT_EQ(success->attributes().size(), 1u);
  // The one attribute marks the password. It starts at 35: 14 characters of "Password reset", the
  // line break and 20 of "Temporary password: ". The text is plain ASCII, so byte offsets and
  // character offsets agree.
  const auto& bold = success->attributes()[0].range;
  EXPECT_EQ(success->string().substr(bold.location, bold.length), "Xy7-pq");

  // The first call and both retries must be identical. No User-Agent is expected here, while the
  // direct call further down passes one and finds it in the request.
  for (const auto& request : server.requests()) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/reset");
    EXPECT_EQ(request.body, expectedBody("teacher@school", "dsid-1", "tok-A", "ana@school"));
    EXPECT_EQ(request.header("X-Server-Protocol-Version"), "1");
    EXPECT_EQ(request.header("Content-Type"), "application/json;charset=UTF8");
    EXPECT_EQ(request.header("User-Agent"), std::nullopt);
  }
  // The secrets never reach the log.
  EXPECT_TRUE(log.contains("Retrying password reset after 3 seconds"));
  EXPECT_FALSE(log.contains("tok-A"));
  EXPECT_FALSE(log.contains("Xy7-pq"));

  // A later reset: the stored credential, one confirmation; the service
  // says the tokens expired, so the teacher signs in once more (name filled
  // in) and the call is made again without asking again.
  confirmations.clear();
  signIn().scriptNext(LSAVorelIDAuthentication::signIn("teacher@school", "dsid-2", {{kService, PFValue("tok-B")}}));
  server.enqueue(answer(401, "UNAUTHORIZED"));
  server.enqueue(answer(200, "{\"temporary_password\":\"Qq-2\"}"));
  auto later = makeOperation(member("Ben", "ben@school"));
  runToEnd(later);
  ASSERT_EQ(later->error(), nullptr) << PFVerboseDescription(later->error());
  EXPECT_EQ(password(*later), "Qq-2");
  EXPECT_EQ(confirmations, std::vector<std::string>{"Ben"});
  EXPECT_EQ(signIn().shownUsernames().back(), "teacher@school");
  // The server keeps requests from the whole test: indexes 0 to 2 are the first reset, 3 is the
  // call with the old token that gets the 401, and 4 is the repeat with the new one.
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[3].body, expectedBody("teacher@school", "dsid-1", "tok-A", "ben@school"));
  // The stored alternate identifier stays; only the reset service's tokens change.
  EXPECT_EQ(requests[4].body, expectedBody("teacher@school", "dsid-1", "tok-B", "ben@school"));
  // The new token is saved as well as sent, so a following reset would start with it.
  EXPECT_EQ(store->credentialForUsername("teacher@school")->keystormTokensForServiceIdentifier(kService),
            LVMUserCredential::Tokens{"tok-B"});
}

// What the service sends as a password is shown to the teacher only when it
// can be read out as sent: no flood of text, no control or direction tricks.
TEST_F(LVMPasswordReset, ATemporaryPasswordThatCannotBeReadOutIsNeverShown) {
  // A stored credential is used only for the teacher who is signed in, so both lines are needed to
  // skip the sign-in, for which nothing is scripted here.
  store->saveCredential(std::make_shared<LVMUserCredential>(
      "teacher@school", "dsid-1", LVMUserCredential::TokensByIdentifier{{kService, {"tok-A"}}}));
  signIn().setSignedInUsername("teacher@school");
  // 15 << 20 is 15,728,640 characters. The letter is one the log check below can recognise should
  // part of the flood be written there.
  const std::string flood(15 << 20, 'Q');
  struct Case {
    const char* what;
    std::string passwordJSON;
    std::optional<std::string> shown;  // nothing: the reset fails
  } cases[] = {
      {"a password", "\"Xy7-pq\"", "Password reset\nTemporary password: Xy7-pq"},
      {"the longest password", "\"" + std::string(Reset::kMaximumTemporaryPasswordCharacters, 'k') + "\"",
       "Password reset\nTemporary password: " + std::string(Reset::kMaximumTemporaryPasswordCharacters, 'k')},
      {"15 MB of password", "\"" + flood + "\"", std::nullopt},
      {"control characters", "\"ab\\u0007\\u001b[2Jcd\"", std::nullopt},
      {"a NUL", "\"ab\\u0000cd\"", std::nullopt},
      {"a line break", "\"ab\\ncd\"", std::nullopt},
      {"a direction override", "\"\\u202Edc-ba\"", std::nullopt},
      {"a direction isolate", "\"ab\\u2067cd\\u2069\"", std::nullopt},
  };
  for (const auto& c : cases) {
    server.enqueue(answer(200, "{\"temporary_password\":" + c.passwordJSON + "}"));
    PFLogCapture log;
    auto operation = makeOperation(member("Ana", "ana@school"));
    runToEnd(operation);
    // An accepted password is checked through the text the teacher sees, a rejected one through
    // the plain failure text, which must not quote what was sent.
    if (c.shown) {
      ASSERT_EQ(operation->error(), nullptr) << c.what << ": " << PFVerboseDescription(operation->error());
      EXPECT_EQ(operation->mxk_localizedSuccessDescriptionForPlatformOptions(0)->string(), *c.shown) << c.what;
    } else {
      ASSERT_NE(operation->error(), nullptr) << c.what;
      EXPECT_EQ(operation->mxk_localizedFailureDescriptionForPlatformOptions(0), "Password reset failed") << c.what;
      EXPECT_FALSE(log.contains("QQQQ")) << c.what;
    }
  }
}

// The service refuses whatever token it gets. The first refusal earns one new sign-in, the second
// ends the operation, and the teacher is asked to confirm just once.
TEST_F(LVMPasswordReset, SignsInAgainOnlyOnceWhenTheServiceKeepsRefusingTheTokens) {
  store->saveCredential(std::make_shared<LVMUserCredential>(
      "teacher@school", "dsid-1", LVMUserCredential::TokensByIdentifier{{kService, {"tok-A"}}}));
  signIn().setSignedInUsername("teacher@school");
  // More is prepared than may be used: two sign-ins and three refusals. The run goes tok-A, 401,
  // sign-in with tok-B, 401, end, which leaves tok-C unused and makes 2 requests.
  signIn().scriptNext(LSAVorelIDAuthentication::signIn("teacher@school", "dsid-1", {{kService, PFValue("tok-B")}}));
  signIn().scriptNext(LSAVorelIDAuthentication::signIn("teacher@school", "dsid-1", {{kService, PFValue("tok-C")}}));
  for (int i = 0; i < 3; ++i) server.enqueue(answer(401, "UNAUTHORIZED"));
  auto operation = makeOperation(member("Ana", "ana@school"));
  runToEnd(operation);
  // Lets a call or sign-in that comes after the end show up before the counts are checked.
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  ASSERT_NE(operation->error(), nullptr);
  // The outer code is what the reset reports for a 401, and the underlying one comes from the word
  // in the body, as the table in MapsEachAnswer has it.
  EXPECT_TRUE(operation->error()->isErrorWithDomainCode(MXKErrorDomain, 106));
  EXPECT_TRUE(operation->error()->underlyingError()->isErrorWithDomainCode(MXKErrorDomain, 100));
  EXPECT_EQ(server.requestCount(), 2u);
  EXPECT_EQ(signIn().unusedOutcomeCount(), 1u);
  EXPECT_EQ(confirmations.size(), 1u);
  EXPECT_EQ(operation->mxk_localizedWarningDescriptionForPlatformOptionsWarningCount(0, 1), "Password reset failed");
}

TEST_F(LVMPasswordReset, UsesOnlyTheSignedInTeachersCredential) {
  // Another teacher's credential is stored; the one signed in has none.
  store->saveCredential(std::make_shared<LVMUserCredential>(
      "other@school", "dsid-9", LVMUserCredential::TokensByIdentifier{{kService, {"tok-OTHER"}}}));
  // First nobody is signed in, then a teacher without a stored credential. In both rounds the
  // sign-in must be shown, with that name or none filled in, instead of falling back on the other
  // teacher's tokens.
  for (std::optional<std::string> signedIn : {std::optional<std::string>(), std::optional<std::string>("teacher@school")}) {
    SCOPED_TRACE(signedIn.value_or("nobody signed in"));
    signIn().setSignedInUsername(signedIn);
    // The scripted outcome has an empty result and the cancelled error, and the operation must end
    // with that same error.
    signIn().scriptNext({{}, LSAVorelIDAuthentication::cancelledError()});
    auto operation = makeOperation(member("Ana", "ana@school"));
    runToEnd(operation);
    ASSERT_NE(operation->error(), nullptr);
    EXPECT_TRUE(operation->error()->isEqual(*LSAVorelIDAuthentication::cancelledError()));
    EXPECT_EQ(signIn().shownUsernames().back(), signedIn);
  }
  // Checked after both rounds: a sign-in that is called off leads to no confirmation, no request
  // and no change in the store.
  EXPECT_TRUE(confirmations.empty());
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(store->usernames(), std::vector<std::string>{"other@school"});
}

TEST_F(LVMPasswordReset, EndsWithoutACallOnBadInputRefusedSignInsCancelsAndPlainHTTP) {
  // The credential is stored, but nobody is signed in until further down, so the first blocks
  // cannot make use of it.
  store->saveCredential(std::make_shared<LVMUserCredential>(
      "teacher@school", "dsid-1", LVMUserCredential::TokensByIdentifier{{kService, {"tok-A"}}}));

  // Returns the name of the parameter the error complains about, or a marker text when the error
  // is missing or of another kind, so a comparison covers both at once.
  auto invalidParameter = [](const KXTOperation& operation) {
    auto error = operation.error();
    if (!error || !KXTIsErrorWithCode(error, KXTErrorInvalidParameter)) return std::string("<not invalid parameter>");
    return *error->userInfoValue(kKXTInvalidParameterErrorKey).stringValue();
  };
  {
    // Each member lacks exactly one thing: this one has an account but no name, the next a name
    // but no account. Without a name the confirmation could not say whose password is reset.
    auto nameless = makeOperation(member("", "x@school"));
    runToEnd(nameless);
    EXPECT_EQ(invalidParameter(*nameless), "classMemberName");
    auto noAccount = makeOperation(member("Ana", std::nullopt));
    runToEnd(noAccount);
    EXPECT_EQ(invalidParameter(*noAccount), "classMember.vorelID");
  }
  {
    // Tokens for other services only: refused, nothing stored.
    signIn().scriptNext(LSAVorelIDAuthentication::signIn("new@school", "d", {{"other.service", PFValue("x")}}));
    // With nobody signed in the operation has to show the sign-in. Its result has no tokens under
    // kService, so the operation ends with an error and "new@school" is not added to the store.
    auto operation = makeOperation(member("Ana", "ana@school"));
    runToEnd(operation);
    ASSERT_NE(operation->error(), nullptr);
    EXPECT_TRUE(operation->error()->isErrorWithDomainCode(MXKErrorDomain, 102));
    EXPECT_EQ(store->usernames(), std::vector<std::string>{"teacher@school"});
  }
  // From here the stored credential applies, so the remaining blocks need no scripted sign-in.
  signIn().setSignedInUsername("teacher@school");
  {
    // The teacher says no.
    auto declined = makeOperation(member("Ana", "ana@school"), false);
    runToEnd(declined);
    // A no counts as a cancel, and the success text is then empty rather than missing.
    EXPECT_TRUE(KXTIsErrorWithCode(declined->error(), KXTErrorCancelled));
    EXPECT_EQ(declined->mxk_localizedSuccessDescriptionForPlatformOptions(0)->string(), "");
  }
  {
    // Cancelled while the confirmation is on screen: it is taken down.
    auto operation = std::make_shared<Operation>(
        member("Ana", "ana@school"),
        [this](const std::string& name, std::function<void()>, std::function<void()>) {
          confirmations.push_back(name);
          return PFMakeExplicitCancelable([this] { ++alertsTakenDown; });
        },
        Operation::Services{transport, store});
    // Earlier blocks may already have taken alerts down, so only the difference is checked.
    const int takenDown = alertsTakenDown;
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
    // The count is 2 because the declined reset above made the first entry. The bad-input and
    // sign-in blocks end before they ask.
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return confirmations.size() == 2; }));
    operation->cancel();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return operation->isFinished(); }));
    EXPECT_TRUE(KXTIsErrorWithCode(operation->error(), KXTErrorCancelled));
    EXPECT_EQ(alertsTakenDown, takenDown + 1);
    // A retry asks again.
    auto retry = operation->retryOperation();
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(retry);
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return confirmations.size() == 3; }));
    retry->cancel();
    ASSERT_TRUE(PFRunMainLoopUntil([&] { return retry->isFinished(); }));
  }
  {
    // An override that is not https never gets the teacher's tokens.
    defaults().setObjectForKey(PFValue("http://localhost:" + std::to_string(server.port()) + "/reset"),
                               Reset::kOverrideURLDefaultsKey);
    auto operation = makeOperation(member("Ana", "ana@school"));
    runToEnd(operation);
    // The error names the defaults key, which tells whoever set the override where the bad address
    // came from.
    EXPECT_EQ(invalidParameter(*operation), Reset::kOverrideURLDefaultsKey);
    EXPECT_FALSE(Reset::passwordResetURL().ok());
  }
  // Holds for the whole test: none of the endings above may reach the server.
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(LVMPasswordReset, TheCallTriesThreeTimesAtMostAndACancelStopsAPendingRetry) {
  // Makes the bare call, without sign-in, store or confirmation. Each use gets a new operation,
  // since the first one has already finished when the second is needed.
  auto makeCall = [&] {
    return std::make_shared<Reset>("ana@school", "teacher@school", "dsid-1", LVMUserCredential::Tokens{"tok-A"},
                                   std::string("Lessonary/1.0"), 15, transport);
  };
  for (int i = 0; i < 3; ++i) server.enqueue(answer(503, "", {{"Retry-After", "120"}}));
  auto call = makeCall();
  // The server asks for 120 seconds, but the delay is held to 10, so the helper's advance by the
  // maximum is enough to fire each retry.
  runToEnd(call);
  ASSERT_NE(call->error(), nullptr);
  EXPECT_TRUE(call->error()->isErrorWithDomainCode(MXKErrorDomain, 105));
  // Three requests in all, meaning the first try and two retries. The last 503 then ends the call
  // with its error instead of setting another timer.
  EXPECT_EQ(server.requestCount(), 3u);
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "Lessonary/1.0");

  server.enqueue(answer(503, ""));
  auto cancelled = makeCall();
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(cancelled);
  // A pending timer shows that the 503 has been read and the call is waiting to retry, the state
  // in which the cancel has to work.
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return clock.clock().pendingTimerCount() == 1; }));
  cancelled->cancel();
  ASSERT_TRUE(PFRunMainLoopUntil([&] { return cancelled->isFinished(); }));
  EXPECT_TRUE(KXTIsErrorWithCode(cancelled->error(), KXTErrorCancelled));
  // The cancel must remove the timer as well as end the operation. The advance that follows would
  // fire one left behind, and the total would become 5 instead of 4.
  EXPECT_EQ(clock.clock().pendingTimerCount(), 0u);
  clock.advance(Reset::kMaximumRetryDelay);
  ASSERT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(server.requestCount(), 4u);
}

// Feeds answers straight to readResponse, so neither a server nor a queue is involved. Each row
// gives the error code, the underlying code and the text the teacher would read.
TEST(LVMResetStudentManagedVorelIDPasswordOperation, MapsEachAnswer) {
  auto app = LSAStandInApp::make();
  app->start();
  // A negative code means that the JSON parser's own error is passed on, so only its presence is
  // checked.
  struct Case {
    long status;
    std::string body;
    long code;       // 0: success
    long underlying;  // 0: none
    std::optional<std::string> password;
    const char* failureText;
  };
  const std::string failed = "Password reset failed";
  const std::string refused = "Your Vorel ID is not authorized to reset this student’s password";
  // The word in the body counts only with its own status and in exact case: "UNAUTHORIZED" gives
  // an underlying error with 401 but not with 404, and "unauthorized" gives none. A 500 ignores
  // the body. "{}" with 200 is a success without a password, while a password that is a number is
  // an error. The bytes ff fe are not valid UTF-8 and count as no known word.
  const std::vector<Case> cases = {
      {200, "{\"temporary_password\":\"pw\"}", 0, 0, "pw", nullptr},
      {200, "{}", 0, 0, std::nullopt, nullptr},
      {200, "not json", -1, 0, std::nullopt, nullptr},
      {200, "{\"temporary_password\":7}", 1, 0, std::nullopt, nullptr},
      {204, "", 1, 0, std::nullopt, nullptr},
      {400, "MALFORMED_REQUEST_BODY", 106, 103, std::nullopt, "failed"},
      {401, "UNAUTHORIZED", 106, 100, std::nullopt, "failed"},
      {401, "", 106, 0, std::nullopt, "failed"},
      {401, "unauthorized", 106, 0, std::nullopt, "failed"},
      {403, "FORBIDDEN", 106, 101, std::nullopt, "refused"},
      {403, "REQUESTER_NOT_AUTHORIZED", 106, 102, std::nullopt, "refused"},
      {403, "\xff\xfe", 106, 0, std::nullopt, "failed"},
      {404, "UNAUTHORIZED", 106, 0, std::nullopt, "failed"},
      {500, "FORBIDDEN", 104, 0, std::nullopt, "failed"},
      {503, "", 105, 0, std::nullopt, "failed"},
      {302, "", 1, 0, std::nullopt, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    PFHTTPResponse response;
    response.statusCode = c.status;
    response.body = PFDataFromString(c.body);
    auto reading = Reset::readResponse(response);
    if (c.code == 0) {
      EXPECT_EQ(reading.error, nullptr);
      auto password = std::dynamic_pointer_cast<LVMTemporaryPassword>(reading.resultObject);
      // Success with and without a password are told apart here: a null cast becomes nullopt,
      // which is what the "{}" row expects.
      EXPECT_EQ(password ? std::optional<std::string>(password->password()) : std::nullopt, c.password);
      continue;
    }
    ASSERT_NE(reading.error, nullptr);
    if (c.code < 0) continue;  // the parser's own error
    EXPECT_TRUE(reading.error->isErrorWithDomainCode(MXKErrorDomain, c.code)) << reading.error->verboseDescription();
    auto underlying = reading.error->underlyingError();
    // An absent underlying error reads as 0, matching the 0 in the table.
    EXPECT_EQ(underlying ? underlying->code() : 0, c.underlying);
    if (c.failureText) {
      // A fresh operation is ended by hand with the error, because the failure text is worked out
      // from the error an operation ended with.
      auto operation = std::make_shared<Reset>("s", "t", "d", LVMUserCredential::Tokens{}, std::nullopt, 15);
      operation->endOperationWithError(reading.error);
      EXPECT_EQ(operation->mxk_localizedFailureDescriptionForPlatformOptions(0),
                std::string(c.failureText) == "refused" ? refused : failed);
    }
  }

  // Delays are held between 3 and 10 seconds: "0" gives 3, "120" gives 10 and "5.5" stays. Text
  // that is not wholly a number, such as "5s", falls back to 3. "nan" needs its own row because it
  // parses as a number yet compares false against both limits.
  const std::vector<std::pair<std::optional<std::string>, double>> delays = {
      {std::nullopt, 3}, {"0", 3}, {"120", 10}, {"5.5", 5.5}, {"soon", 3}, {"5s", 3}, {"-4", 3}, {"nan", 3}, {"", 3}};
  for (const auto& [header, seconds] : delays) EXPECT_EQ(Reset::retryDelayForRetryAfter(header), seconds);

  // No override is set here, so this is the built-in address. Host and path are joined as plain
  // text, so the first part must end in a slash.
  EXPECT_EQ(Reset::passwordResetURL()->absoluteString(),
            Reset::vipURL().absoluteString() + "app/lessonary/person/password/reset");
  EXPECT_EQ(Reset::vipURL().scheme(), "https");
}

// Opens new stores on the same keychain to see what was really written, not what the first store
// still remembers.
TEST(LVMUserCredentialStore, MirrorsEveryChangeIntoTheKeychainItem) {
  // Declared first so that it is in place before the app starts and is destroyed after it.
  PFTestHome home;
  auto app = LSAStandInApp::make();
  app->start();
  auto store = LVMUserCredentialStore::makeReadingKeychain();
  EXPECT_TRUE(store->usernames().empty());
  store->saveCredential(std::make_shared<LVMUserCredential>("a@school", "d1", LVMUserCredential::TokensByIdentifier{{kService, {"first"}}}));
  // The same user name again replaces the earlier credential whole: the identifier becomes d2 and
  // the token "second", with nothing merged from the first.
  store->saveCredential(std::make_shared<LVMUserCredential>("a@school", "d2", LVMUserCredential::TokensByIdentifier{{kService, {"second"}}}));
  store->saveCredential(std::make_shared<LVMUserCredential>("b@school", "d3"));

  // A new store (the next launch) reads both; the same name kept only the second.
  auto next = LVMUserCredentialStore::makeReadingKeychain();
  auto names = next->usernames();
  // Sorted because the test does not rely on the order in which the store lists names.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a@school", "b@school"}));
  EXPECT_EQ(next->credentialForUsername("a@school")->alternateDSID(), "d2");
  EXPECT_EQ(next->credentialForUsername("a@school")->keystormTokensForServiceIdentifier(kService),
            LVMUserCredential::Tokens{"second"});
  // An unknown name gives null, so callers must check before they use the result.
  EXPECT_EQ(next->credentialForUsername("nobody@school"), nullptr);
  // Each read is a new object: changing it changes nothing stored.
  next->credentialForUsername("a@school")->setKeystormTokensForServiceIdentifier({"changed"}, kService);
  EXPECT_EQ(next->credentialForUsername("a@school")->keystormTokensForServiceIdentifier(kService),
            LVMUserCredential::Tokens{"second"});

  // The secret stays out of descriptions, and the keychain's files are the user's own.
  EXPECT_EQ(next->description().find("second"), std::string::npos);
  const std::string folder = LSKKeychainProvider::defaultKeychainDirectory();
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat info {};
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    // The mask keeps the nine permission bits. 0600 means that the owner may read and write and
    // nobody else has access.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
  }

  // Removing the last credential deletes the item: a new store starts empty.
  next->removeCredentialForUsername("a@school");
  // Removing a name that is not stored must leave the others alone: "b@school" is still there in
  // the next read.
  next->removeCredentialForUsername("nobody@school");
  EXPECT_EQ(LVMUserCredentialStore::makeReadingKeychain()->usernames(), std::vector<std::string>{"b@school"});
  next->clearAllCredentials();
  EXPECT_TRUE(LVMUserCredentialStore::makeReadingKeychain()->usernames().empty());
  // An emptied store leaves no file behind, not even one with an empty list.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // Clearing once more, with the item already deleted, has to pass quietly.
  next->clearAllCredentials();
}

}  // namespace
