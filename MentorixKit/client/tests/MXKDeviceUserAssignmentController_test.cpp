// Assigning the tablets of a cart: the pairing of accounts with tablets from
// their last logins, and the whole job against a scripted daemon (who is
// asked, who is assigned, who is left out and why).

#include <gtest/gtest.h>

#include "MentorixKit/client/MXKDeviceUserAssignmentController.h"
#include "MentorixKit/client/MXKRequestTexts.h"
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"
#include "MentorixKit/client/tests/MXKActionTestSupport.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateRequest.h"
#include "platform/lessonarykit/requests/LSKFetchLastLoginDateResultObject.h"

namespace {
using mxk_action_test::makeMember;
using mxk_action_test::MemberState;
using Pairing = std::map<std::string, std::string>;

// Checks the assignment of tablets in two stages. The pairing test hands a controller the last
// logins of each tablet and reads which account gets which tablet. The job tests run the whole
// batch through the proxy: the fake daemon answers a login fetch per tablet from lastLogins, or
// fails it for failingDevices, and the resulting pairs decide which assign requests go out. The
// handlers record both kinds of request by tablet, so a test that runs two jobs must clear those
// records and supply a fresh browse operation in between.
PFValue::Dictionary loginsAt(std::initializer_list<std::pair<const char*, double>> logins) {
  PFValue::Dictionary dates;
  for (const auto& [account, date] : logins) dates[account] = PFValue(PFDate(date));
  return dates;
}

TEST(MXKDeviceUserAssignmentPairing, MostRecentLoginFirstThenNameOrder) {
  {
    // Ann and Bea both used A last; Ann more recently. Bea's older record names B, still free.
    MXKDeviceUserAssignmentController controller({"ann", "bea", "cal"});
    // ann's 300 is the newest login and takes A. bea's 200 also names A, which is gone, so her 100
    // on B decides.
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName(loginsAt({{"ann", 300}, {"bea", 200}}), "A", "Cart 1");
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName(loginsAt({{"bea", 100}}), "B", "Cart 3");
    // A tablet without logins is still reported, with its name, because that puts it among the
    // free ones; cal, who has no login anywhere, receives it.
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "C", "Cart 2");
    EXPECT_EQ(controller.preferredDeviceIdentifiersByVorelID(), (Pairing{{"ann", "A"}, {"bea", "B"}, {"cal", "C"}}));
  }
  {
    // Without an older record of her own, Bea takes the first free tablet by name.
    MXKDeviceUserAssignmentController controller({"ann", "bea"});
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName(loginsAt({{"ann", 300}, {"bea", 200}}), "A", "Cart 1");
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "Z", "Cart 3");
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "Y", "Cart 2");
    // Y is chosen although Z was reported first, because "Cart 2" sorts before "Cart 3".
    EXPECT_EQ(controller.preferredDeviceIdentifiersByVorelID(), (Pairing{{"ann", "A"}, {"bea", "Y"}}));
  }
  {
    // Numbers in names sort as numbers; a tie of names goes by identifier.
    MXKDeviceUserAssignmentController controller({"a", "b", "c"});
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "t10", "Tablet 10");
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "t2", "Tablet 2");
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "x", "Tablet 2");
    // Plain text order would put "Tablet 10" ahead of "Tablet 2". By number the tablets run t2, x,
    // t10, with t2 before x by identifier, and a, b and c take them in that order.
    EXPECT_EQ(controller.preferredDeviceIdentifiersByVorelID(), (Pairing{{"a", "t2"}, {"b", "x"}, {"c", "t10"}}));
  }
  {
    // More accounts than tablets: the later ones in name order stay without one;
    // records of accounts that are not targets, and of tablets that did not answer, count for nothing.
    MXKDeviceUserAssignmentController controller({"dan", "eve", "abe"});
    // A tablet with no name can still be paired through a login. The stranger's 900 is newer but
    // is passed over, so eve's 100 wins T1.
    controller.setLastLoginDatesForDeviceWithIdentifierDeviceName(
        loginsAt({{"stranger", 900}, {"eve", 100}}), "T1", std::nullopt);
    EXPECT_EQ(controller.preferredDeviceIdentifiersByVorelID(), (Pairing{{"eve", "T1"}}));
    MXKDeviceUserAssignmentController two({"dan", "eve", "abe"});
    two.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "T1", "One");
    two.setLastLoginDatesForDeviceWithIdentifierDeviceName({}, "T2", "Two");
    // The accounts were given as dan, eve, abe but are served as abe, dan, eve, so eve is the one
    // left over.
    EXPECT_EQ(two.preferredDeviceIdentifiersByVorelID(), (Pairing{{"abe", "T1"}, {"dan", "T2"}}));
  }
}

class DeviceUserAssignmentTest : public mxk_client_test::ClientTest {
 protected:
  // The base class runs first because it installs the primitives. The handlers are in place before
  // the proxy connects, so neither request class can meet the 501 answer.
  void SetUp() override {
    ClientTest::SetUp();
    daemon = mxk_client_test::FakeDaemon::make();
    daemon->deviceHandlers["LSKFetchLastLoginDateRequest"] = [this](mxk_client_test::FakeTask& task) {
      // task.request() is the device wrapper, which carries the tablet's identifier; requestAs
      // below looks at the request inside it. The dereference relies on the wrapper having an
      // identifier.
      auto device = *std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(task.request())->deviceIdentifier();
      auto request = task.requestAs<LSKFetchLastLoginDateRequest>();
      // Recorded before the failure check, so a tablet whose fetch fails still counts as asked.
      asked[device] = request->vorelIDs().value_or(std::vector<std::string>{});
      if (failingDevices.count(device)) return task.endOperationWithError(PFError::errorWithDomain(LSKErrorDomain, 4));
      auto result = std::make_shared<LSKFetchLastLoginDateResultObject>();
      // Indexing adds an empty entry for a tablet the test did not script. That tablet therefore
      // answers successfully with no logins and stays available for pairing.
      result->setLastLoginDatesByVorelID(lastLogins[device]);
      task.endOperationWithResultObject(result);
    };
    daemon->deviceHandlers["LSKAssignUserRequest"] = [this](mxk_client_test::FakeTask& task) {
      auto device = *std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(task.request())->deviceIdentifier();
      // The shared pointer keeps the request readable after its task has finished.
      assigned[device] = task.requestAs<LSKAssignUserRequest>();
      task.endOperationWithResultObject(nullptr);
    };
    proxy = daemon->connectProxy();
  }
  // Runs one job to its end. The job is expected to cancel the current browse operation, so a
  // second call needs a new one: a browse that is already cancelled would satisfy that half of the
  // wait from the start.
  std::shared_ptr<KXTBatchRemoteTaskOperation> runJob(const std::vector<MXKDeviceUserAssignmentController::Tablet>& tablets,
                                                      const std::vector<MXKClassMemberRef>& members) {
    auto batch = MXKDeviceUserAssignmentController::operationForAssigningDevicesToClassMembersCourseIdentifierBrowseOperationDaemonProxyLocalQueue(
        tablets, members, course, browse, proxy, PFOperationQueue::mainQueue());
    KXTOperationQueue::lsk_backgroundQueue()->addOperation(batch);
    // Both conditions are awaited because the batch finishing and the browse being cancelled need
    // not become visible in the same turn of the run loop.
    EXPECT_TRUE(runUntil([&] { return batch->isFinished() && browse->isCancelled(); }));
    return batch;
  }

  std::shared_ptr<mxk_client_test::FakeDaemon> daemon;
  std::shared_ptr<MXKMentorixDaemonProxy> proxy;
  // The 12 comes back as the group ID in the assign requests.
  FWFControlGroupIdentifierRef course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 12);
  // The fixture does not start this operation; it exists to show whether the job cancels it.
  std::shared_ptr<PFOperation> browse = std::make_shared<PFOperation>();
  std::map<std::string, PFValue::Dictionary> lastLogins;
  std::set<std::string> failingDevices;
  // Keyed by tablet, as is assigned below: a repeated request overwrites the earlier entry, so the
  // size counts tablets and not requests.
  std::map<std::string, std::vector<std::string>> asked;
  std::map<std::string, std::shared_ptr<LSKAssignUserRequest>> assigned;
};

MXKClassMemberRef assignmentMember(const char* student, std::optional<std::string> device, std::int64_t platform,
                                   bool remote = false) {
  return makeMember([&](MemberState& s) {
    s.student = student;
    // Moving from the captured parameter empties it, so this lambda is good for a single call.
    s.device = std::move(device);
    s.platform = platform;
    s.remote = remote;
    s.vorelID = std::string(student) + "@school.example";
  });
}

TEST_F(DeviceUserAssignmentTest, CandidatesFetchesAndAssignments) {
  // Three offline students, one on a Slatex already, one on a Deskon, one without an account; five tablets.
  auto ann = assignmentMember("ann", std::nullopt, 0);
  auto bea = assignmentMember("bea", std::nullopt, 0);
  auto cal = assignmentMember("cal", std::nullopt, 0);
  auto sam = assignmentMember("sam", std::string("slatex-1"), 1);
  auto dee = assignmentMember("dee", std::string("deskon-1"), 2);
  // No account is set here, which keeps this student out of the candidates.
  auto nobody = makeMember([](MemberState& s) {
    s.student = "nobody";
    s.device = std::nullopt;
  });
  lastLogins["T3"] = loginsAt({{"cal@school.example", 500}});
  // cal's 400 on T1 is newer than ann's 300, but the 500 on T3 has already placed cal, so T1 falls
  // to ann.
  lastLogins["T1"] = loginsAt({{"cal@school.example", 400}, {"ann@school.example", 300}});
  failingDevices = {"T5"};
  std::vector<MXKDeviceUserAssignmentController::Tablet> tablets{
      {"T1", "Cart 1"}, {"T2", "Cart 2"}, {"T3", "Cart 3"}, {"T4", "Cart 4"}, {"T5", "Cart 5"}};
  auto batch = runJob(tablets, {ann, bea, cal, sam, dee, nobody});

  // sam is left out for already having a Slatex. dee, on a Deskon, is let in because five tablets
  // leave some over after the three offline students.
  const std::vector<std::string> candidates{"ann@school.example", "bea@school.example", "cal@school.example",
                                            "dee@school.example"};
  ASSERT_EQ(asked.size(), 5u);
  // Every tablet is asked about the full candidate list, since the pairing has to compare logins
  // across tablets.
  for (const auto& [device, accounts] : asked) EXPECT_EQ(accounts, candidates) << device;
  // cal: T3 (most recent); ann: T1; bea, dee: T2, T4 in name order. T5's fetch failed: no part.
  ASSERT_EQ(assigned.size(), 4u);
  EXPECT_EQ(assigned["T3"]->vorelID(), "cal@school.example");
  EXPECT_EQ(assigned["T1"]->vorelID(), "ann@school.example");
  EXPECT_EQ(assigned["T2"]->vorelID(), "bea@school.example");
  EXPECT_EQ(assigned["T4"]->vorelID(), "dee@school.example");
  const auto& request = assigned["T1"];
  EXPECT_EQ(request->groupID(), 12);
  EXPECT_EQ(request->userIdentifier(), "ann");
  EXPECT_EQ(request->givenName(), "ann");
  EXPECT_EQ(request->displayName(), "ann Tester");
  ASSERT_TRUE(request->enrolledCourseIdentifiers().has_value());
  ASSERT_EQ(request->enrolledCourseIdentifiers()->size(), 1u);
  EXPECT_TRUE(request->enrolledCourseIdentifiers()->front()->isEqual(*course));

  // Assign tasks first, then fetches; T5's assign was cancelled and its fetch failed.
  ASSERT_EQ(batch->remoteTaskOperations().size(), 10u);
  // Five assigns fill positions 0 to 4 and five fetches follow, so index 4 is the last assign.
  EXPECT_TRUE(batch->remoteTaskOperations()[4]->isCancelled());
  EXPECT_EQ(mxk_failedRemoteOperations(*batch).size(), 1u) << "the failed fetch; a cancelled assign is no failure";
  auto representative = mxk_remoteRequest(*batch);
  // The text counts the 4 tablets that were assigned, not the 5 the job was given.
  EXPECT_EQ(mxk_localizedSuccessDescriptionForBatchOperationPlatformOptions(*representative, *batch, 1),
            "Assigned students to 4 Slatexes");
}

TEST_F(DeviceUserAssignmentTest, DeskonStudentsOnlyWithTabletsToSpareAndRemoteStudentsAreNotAssigned) {
  auto ann = assignmentMember("ann", std::nullopt, 0);
  auto dee = assignmentMember("dee", std::string("deskon-1"), 2);
  auto far = assignmentMember("far", std::string("slatex-far"), 2, true);
  // One tablet (listed twice), two candidates at most: Deskon students stay out.
  auto single = runJob({{"T1", "Cart 1"}, {"T1", "Cart 1"}}, {ann, dee});
  // The repeated tablet is merged; without that there would be two fetches and two assigns.
  EXPECT_EQ(single->remoteTaskOperations().size(), 2u) << "one fetch and one assign";
  ASSERT_EQ(asked["T1"], std::vector<std::string>{"ann@school.example"});
  ASSERT_EQ(assigned.size(), 1u);

  // A remote student paired with a tablet is not assigned: its task ends with 47.
  asked.clear();
  assigned.clear();
  // The first job cancelled the previous browse operation, so runJob needs a new one to have
  // something to wait for.
  browse = std::make_shared<PFOperation>();
  // This login ties far to T9. Without it, T8 would come first, because "Cart 8" sorts before
  // "Cart 9", and the refused assign would not be the one at index 0.
  lastLogins["T9"] = loginsAt({{"far@school.example", 100}});
  auto batch = runJob({{"T9", "Cart 9"}, {"T8", "Cart 8"}}, {far});
  EXPECT_TRUE(assigned.empty()) << "a Deskon student online but remote, paired by its login, is sent nothing";
  const auto& remoteAssign = batch->remoteTaskOperations()[0];
  EXPECT_TRUE(remoteAssign->isCancelled());
  // The assign was cancelled and not answered by the daemon, so the reason for the refusal is read
  // through the request and its error together.
  auto effective = mxk_effectiveErrorForErrorForClassMember(*remoteAssign->request(), remoteAssign->error(), nullptr);
  ASSERT_NE(effective, nullptr);
  EXPECT_EQ(effective->code(), 47);
  EXPECT_EQ(effective->localizedDescription(), "Assigning requires proximity");
  EXPECT_FALSE(mxk_isRetryable(*remoteAssign->request()));
  EXPECT_TRUE(batch->remoteTaskOperations()[1]->isCancelled()) << "the tablet left without a student";
  // The refused remote student counts as a failure although its task is cancelled; the assign of
  // the tablet without a student does not.
  EXPECT_EQ(mxk_failedRemoteOperations(*batch).size(), 1u);
}

}  // namespace
