// Agenda actions turned into teacher actions: which members each kind hands
// on, what each member is sent (its own request, the lock into an app only
// where the member can have it), the navigate request and its activity
// (serialised without stalling the main loop, bounded on the manual clock,
// a late answer dropped), sharing through the class's performer, and the
// plain requests for the teacher's own computer.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MentorixKit/agenda_model/MXKAgendaAsset.h"
#include "MentorixKit/agenda_model/MXKBeamcastAgendaAction.h"
#include "MentorixKit/agenda_model/MXKBookmarkURL.h"
#include "MentorixKit/agenda_model/MXKNavigateAgendaAction.h"
#include "MentorixKit/agenda_model/MXKOpenAppAgendaAction.h"
#include "MentorixKit/agenda_model/MXKShareAgendaAction.h"
#include "MentorixKit/agenda_model/MXKTargetGroupAgendaActions.h"
#include "MentorixKit/agenda_model/MXKUnknownAgendaAction.h"
#include "MentorixKit/client/MXKAgendaActionAdditions.h"
#include "MentorixKit/client/tests/MXKActionTestSupport.h"
#include "MentorixKit/client/tests/MXKClientTestSupport.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"
#include "platform/foundation/PFPropertyList.h"
#include "platform/foundation/PFUserActivity.h"
#include "platform/gradekit/GKTUserActivity.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"
#include "platform/lessonarykit/requests/LSKUnlockRequest.h"

namespace agenda_action_items_test {
using mxk_action_test::makeMember;
using mxk_action_test::MemberState;
using mxk_action_test::RecordingPerformer;

// The daemon proxy's protocol over the recording performer.
class RecordingProxy : public LSKRequestPerformingProtocol {
 public:
  // Forwarding keeps one record for both test files' style of checking: requests are stored in the
  // order they were asked for, and each is answered with a task that succeeds at once.
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>& request) override {
    return recorder.operationForRequest(request);
  }
  RecordingPerformer recorder;
};

// A class performer that only shares: it records what it is asked and
// answers with a batch, or with nothing.
class SharingPerformer : public MXKRequestPerformingProtocol {
 public:
  // Only the sharing method further down counts its calls. This one and the others that answer
  // null leave no trace, so a test cannot tell from this object whether they were called.
  void enqueueOperation(const std::shared_ptr<KXTOperation>&) override {}
  std::shared_ptr<KXTRemoteTaskOperation> operationForRequest(const std::shared_ptr<KXTTaskRequest>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTRemoteTaskOperation> operationToPerformRequestOnClassMember(const std::shared_ptr<KXTTaskRequest>&,
                                                                                 const MXKClassMember&) override {
    return nullptr;
  }
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToPerformRequestOnClassMembers(
      const std::shared_ptr<KXTTaskRequest>&, const std::vector<MXKClassMemberRef>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToRetryTaskOperations(
      const std::vector<std::shared_ptr<KXTRemoteTaskOperation>>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTRemoteTaskOperation> operationToAddTemporaryClassMembers(
      const std::vector<MXKClassMemberRef>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTRemoteTaskOperation> operationToRemoveTemporaryClassMembers(
      const std::vector<MXKClassMemberRef>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTRemoteTaskOperation> operationToDeleteClassMembers(const std::vector<MXKClassMemberRef>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToLeaveControlGroupForClassMembers(
      const std::vector<MXKClassMemberRef>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToDenyUnenrollRequestForClassMembers(
      const std::vector<MXKClassMemberRef>&) override {
    return nullptr;
  }
  std::shared_ptr<KXTBatchRemoteTaskOperation> operationToShareURLsExtendingSandboxToClassMembersWithCourseIdentifier(
      const std::vector<PFURL>& URLs, bool extendingSandbox, const std::vector<MXKClassMemberRef>& members,
      const FWFControlGroupIdentifierRef& courseIdentifier) override {
    // The arguments are recorded before the decision to answer, so a refused call is counted too.
    // After a refusal, batch still holds the one from the last answered call.
    ++calls;
    sharedURLs = URLs;
    extended = extendingSandbox;
    sharedMembers = members;
    course = courseIdentifier;
    if (!answers) return nullptr;
    batch = std::make_shared<KXTBatchRemoteTaskOperation>(std::vector<std::shared_ptr<KXTRemoteTaskOperation>>{});
    return batch;
  }
  bool answers = true;
  int calls = 0;
  std::vector<PFURL> sharedURLs;
  bool extended = false;
  std::vector<MXKClassMemberRef> sharedMembers;
  FWFControlGroupIdentifierRef course;
  std::shared_ptr<KXTBatchRemoteTaskOperation> batch;
};

// A bookmark that resolves to a fixed file, or fails as a moved-away file does.
class FixedBookmark : public MXKBookmarkURL {
 public:
  // The base is built before path_, so the path is still intact when value_or copies it, and only
  // then is it moved into the member. The bytes given to the base merely fill its argument;
  // resolving goes by path_ alone.
  explicit FixedBookmark(std::optional<std::string> path)
      : MXKBookmarkURL(PFDataFromString(path.value_or("gone"))), path_(std::move(path)) {}
  // The stale flag is left untouched, and the error is written only if the caller passed somewhere
  // to put it. An empty optional is the sign of failure.
  std::optional<PFURL> URLWithIsStale(bool*, PFErrorRef* error) const override {
    if (path_) return PFURL::fileURLWithPath(*path_);
    if (error) *error = MXKError(MXKErrorCodeBookmarkInaccessible);
    return std::nullopt;
  }

 private:
  std::optional<std::string> path_;
};

// Null for a request that is not wrapped for a pair, such as an invitation, which is why the
// invitation checks cast the recorded request itself.
std::shared_ptr<KXTTaskRequest> innerOf(const std::shared_ptr<KXTTaskRequest>& request) {
  auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request);
  return pair ? pair->remoteRequest() : nullptr;
}
// An unwrapped request names no student this way and gives an empty string. The connect case below
// relies on that: its one invitation appears as {""}.
std::string studentOf(const std::shared_ptr<KXTTaskRequest>& request) {
  auto pair = std::dynamic_pointer_cast<MXKStudentDevicePairRequest>(request);
  return pair && pair->studentDevicePairIdentifier() ? pair->studentDevicePairIdentifier()->studentIdentifier() : "";
}

// Each test gets its own proxy, sharing performer and members. The helpers turn the calls that
// answer through a completion into plain return values by running the main loop until the answer
// is there.
class AgendaActionItemsTest : public mxk_client_test::ClientTest {
 protected:
  // The serializer is set on the class and not on an object, so it would outlast the test that set
  // it. One of those used below captures a local variable by reference and must not be called once
  // its test is over.
  void TearDown() override { PFUserActivity::setDataSerializer(nullptr); }

  // The proxy receives what is sent to members, while the sharing performer is used only by the
  // share action. The name is the one that ends up in the lock label.
  MXKAgendaActionItemRequirements requirements(std::vector<MXKClassMemberRef> members) {
    return MXKAgendaActionItemRequirements(proxy, sharing, course, std::move(members), "Ms. Ada Quill");
  }
  // The item the action gives, once its completion has come.
  std::shared_ptr<MXKActionItem> itemOf(const MXKAgendaAction& action, std::vector<MXKClassMemberRef> members) {
    // A flag is needed beside the item because null is a valid answer and must be told apart from
    // no answer yet.
    bool answered = false;
    std::shared_ptr<MXKActionItem> item;
    mxk_actionItemFor(action, requirements(std::move(members)), [&](std::shared_ptr<MXKActionItem> answer) {
      EXPECT_FALSE(answered) << "answered twice";
      answered = true;
      item = std::move(answer);
    });
    // The completion must never run inside the call, even when the item could be made at once.
    // Checking it here puts every test that uses the helper under the same rule.
    EXPECT_FALSE(answered) << "answered before returning";
    EXPECT_TRUE(runUntil([&] { return answered; }));
    return item;
  }
  // Looser than itemOf: an answer given during the call is accepted as well, and a second one
  // would simply replace the first.
  std::shared_ptr<KXTTaskRequest> requestOf(const MXKAgendaAction& action) {
    bool answered = false;
    std::shared_ptr<KXTTaskRequest> request;
    mxk_request(action, [&](std::shared_ptr<KXTTaskRequest> answer) {
      answered = true;
      request = std::move(answer);
    });
    EXPECT_TRUE(runUntil([&] { return answered; }));
    return request;
  }
  // The students that were sent something, in order.
  std::vector<std::string> sentStudents() const {
    // One entry per recorded request, so a member sent two requests would appear twice, and one
    // sent nothing is missing.
    std::vector<std::string> students;
    for (const auto& request : proxy->recorder.requests) students.push_back(studentOf(request));
    return students;
  }

  std::shared_ptr<RecordingProxy> proxy = std::make_shared<RecordingProxy>();
  std::shared_ptr<SharingPerformer> sharing = std::make_shared<SharingPerformer>();
  FWFControlGroupIdentifierRef course = FWFControlGroupIdentifier::initWithString("E621E1F8-C36C-495A-93FC-0C247A3E6E5F:7");
  // The version is given because hiding apps depends on it: a device that is too old fails without
  // reaching the performer, and the hide case expects this member to be sent its request.
  MXKClassMemberRef ready = makeMember([](MemberState& s) { s.student = "ready"; s.systemVersion = "17.0"; });
  MXKClassMemberRef offline = makeMember([](MemberState& s) { s.student = "offline"; s.device.reset(); });
  // It keeps the default device, so it is online and only the authorizing flag stops it from being
  // ready.
  MXKClassMemberRef authorizing = makeMember([](MemberState& s) {
    s.student = "authorizing";
    s.authorizing = true;
  });
};

TEST_F(AgendaActionItemsTest, TargetGroupKindsHandOnTheReadyMembersOrEveryoneWhenNoneIsReady) {
  struct Case {
    const char* name;
    std::shared_ptr<MXKAgendaAction> action;
    const char* identifier;
    std::vector<MXKClassMemberRef> members;
    std::vector<std::string> sent;
  };
  // No device, but an account: the combination that connect can invite. The plain offline member
  // has no account.
  auto remoteOffline = makeMember([](MemberState& s) { s.student = "far"; s.device.reset(); s.vorelID = "far@school"; });
  // Members are narrowed before the item is made. From {offline, ready, authorizing} only "ready"
  // passes the lock filter, so one lock is sent; from {offline, authorizing} nobody passes, the
  // filter is dropped and both are sent one. In the connect row only "far" can be invited, and its
  // single request shows as an empty name.
  const std::vector<Case> cases{
      {"lock narrows to the ready member", std::make_shared<MXKLockAgendaAction>("L"), "Lock",
       {offline, ready, authorizing}, {"ready"}},
      {"lock with nobody ready sends every member a lock", std::make_shared<MXKLockAgendaAction>("L"), "Lock",
       {offline, authorizing}, {"offline", "authorizing"}},
      {"unlock", std::make_shared<MXKMutableUnlockAgendaAction>("U"), "Unlock", {authorizing, ready}, {"ready"}},
      {"mute", std::make_shared<MXKMuteAgendaAction>("M"), "Mute", {ready, offline}, {"ready"}},
      {"hide", std::make_shared<MXKHideAgendaAction>("H"), "Hide", {ready, offline}, {"ready"}},
      // Connect is for the offline ones: it takes every member unfiltered.
      {"connect takes every member", std::make_shared<MXKConnectAgendaAction>("C"), "Connect",
       {ready, remoteOffline, offline}, {""}},
      {"disconnect sends nothing to local members", std::make_shared<MXKDisconnectAgendaAction>("D"), "Disconnect",
       {ready, offline}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one proxy, so the names left from the row before would be compared too.
    proxy->recorder.requests.clear();
    auto item = itemOf(*c.action, c.members);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->identifier(), c.identifier);
    // Required in the disconnect row as well, where nothing is sent: the item then has an empty
    // batch, not a missing one.
    ASSERT_NE(item->operation(), nullptr);
    EXPECT_EQ(sentStudents(), c.sent);
  }
  // The lock carries the teacher's name; the connect invites by managed account.
  proxy->recorder.requests.clear();
  // The item is thrown away on purpose. Requests are recorded while it is being made, so no batch
  // has to run, and at(0) throws if nothing was sent instead of reading past the end.
  itemOf(MXKLockAgendaAction("L"), {ready});
  auto lock = std::dynamic_pointer_cast<LSKLockRequest>(innerOf(proxy->recorder.requests.at(0)));
  ASSERT_NE(lock, nullptr);
  // The same label as for a Deskon, with the other device word, since this member has the default
  // platform 1.
  EXPECT_EQ(lock->lockedByLabel(), "This Slatex has been locked by Ms. Ada Quill");
  proxy->recorder.requests.clear();
  itemOf(MXKConnectAgendaAction("C"), {remoteOffline});
  auto invite = std::dynamic_pointer_cast<MXKRemoteInviteRequest>(proxy->recorder.requests.at(0));
  ASSERT_NE(invite, nullptr);
  EXPECT_EQ(invite->studentVorelID(), "far@school");
}

TEST_F(AgendaActionItemsTest, NoMembersGiveEmptyBatchesAndSomeKindsGiveNoItem) {
  // An empty class is no reason for a null item: each of these kinds still answers with an item
  // whose batch has no tasks.
  std::vector<std::shared_ptr<MXKAgendaAction>> withItems{
      std::make_shared<MXKConnectAgendaAction>("C"), std::make_shared<MXKDisconnectAgendaAction>("D"),
      std::make_shared<MXKOpenAppAgendaAction>("O"),  std::make_shared<MXKLockAgendaAction>("L"),
      std::make_shared<MXKUnlockAgendaAction>("U"),  std::make_shared<MXKMuteAgendaAction>("M"),
      std::make_shared<MXKHideAgendaAction>("H")};
  for (const auto& action : withItems) {
    auto item = itemOf(*action, {});
    ASSERT_NE(item, nullptr) << action->description();
    ASSERT_NE(item->operation(), nullptr);
    EXPECT_TRUE(item->operation()->remoteTaskOperations().empty()) << action->description();
  }
  // A ready member is passed, so the missing item is due to the kind of action and not to a lack
  // of targets.
  EXPECT_EQ(itemOf(MXKBeamcastAgendaAction("B"), {ready}), nullptr);
  // An action type the program does not know still loads as an action object; it just cannot be
  // turned into an item.
  auto unknown = MXKAgendaAction::actionWithDictionary({{"identifier", PFValue("X")}, {"actionType", PFValue(42)}});
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(itemOf(*unknown, {ready}), nullptr);
  // Covers the whole test, since the record was never cleared: neither the empty classes nor the
  // two kinds without an item sent anything.
  EXPECT_TRUE(proxy->recorder.requests.empty());
}

TEST_F(AgendaActionItemsTest, OpenAppChoosesByPlatformAndLocksOnlyWhereTheMemberCanBeLocked) {
  // The four devices differ in one respect each: this one can be locked into an app, the next has
  // too old a system, the third is remote, and the fourth is on the other platform.
  auto tablet = makeMember([](MemberState& s) { s.student = "tablet"; s.systemVersion = "17.0"; });
  auto oldTablet = makeMember([](MemberState& s) { s.student = "old"; s.systemVersion = "10.0"; });
  auto remote = makeMember([](MemberState& s) { s.student = "remote"; s.remote = true; s.systemVersion = "17.0"; });
  auto desktop = makeMember([](MemberState& s) { s.student = "desk"; s.platform = 2; s.systemVersion = "14.0"; });

  // A desktop action on a group of tablets only: nobody matches, so every member gets it.
  MXKOpenAppAgendaAction forDesktops("O", "org.example.maps", "Maps", 2, false, nullptr);
  // The action is for platform 2 and both members fail the match, one by platform and the other by
  // having no device. The fallback then takes them both, the offline one included.
  itemOf(forDesktops, {tablet, offline});
  EXPECT_EQ(sentStudents(), (std::vector<std::string>{"tablet", "offline"}));

  // Locked in: the matching ready members only when there are some.
  proxy->recorder.requests.clear();
  MXKOpenAppAgendaAction locked("O", "org.example.maps", "Maps", 1, true, nullptr);
  // Platform 1 drops the desktop and readiness drops the offline member. The old and the remote
  // tablet stay although neither can be locked: who is sent the app is settled separately from who
  // is locked into it.
  auto item = itemOf(locked, {tablet, desktop, oldTablet, remote, offline});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->identifier(), "Open");
  EXPECT_EQ(sentStudents(), (std::vector<std::string>{"tablet", "old", "remote"}));

  // Then every member, to see the lock decided per member.
  proxy->recorder.requests.clear();
  // With the value 3 nobody is left out. The offline member is expected here too, although others
  // are ready, so this is no narrowing to ready devices on either platform.
  MXKOpenAppAgendaAction everyone("O", "org.example.maps", "Maps", 3, true, nullptr);
  itemOf(everyone, {tablet, desktop, oldTablet, remote, offline});
  struct Expected {
    bool lockInApp;
    PFErrorRef warning;
    std::optional<std::string> text;
  };
  // Keyed by student, so the order of sending does not matter here. The desktop and the old tablet
  // share warning code 2 and differ only in the text, which is why both are compared. The offline
  // member has no device that could rule the lock out, so its request keeps it and carries no
  // warning.
  const std::map<std::string, Expected> expected{
      {"tablet", {true, nullptr, std::nullopt}},
      {"desk", {false, MXKWarning(2), "Varnix does not support locking to apps"}},
      {"old", {false, MXKWarning(2), MXKWarning(2)->localizedDescription()}},
      {"remote", {false, MXKWarning(3), "Locking requires proximity"}},
      {"offline", {true, nullptr, std::nullopt}},
  };
  ASSERT_EQ(proxy->recorder.requests.size(), expected.size());
  std::vector<const LSKOpenAppRequest*> seen;
  for (const auto& sent : proxy->recorder.requests) {
    // The lock flag and the warning are both read from the inner request, not from the pair around
    // it.
    auto open = std::dynamic_pointer_cast<LSKOpenAppRequest>(innerOf(sent));
    ASSERT_NE(open, nullptr);
    // A student who is not in the map makes at() throw, which fails the test.
    const auto& want = expected.at(studentOf(sent));
    SCOPED_TRACE(studentOf(sent));
    EXPECT_EQ(open->bundleIdentifier(), "org.example.maps");
    EXPECT_TRUE(open->handlesNotifications());
    EXPECT_EQ(open->lockInApp(), want.lockInApp);
    auto warning = mxk_customError(*open);
    if (!want.warning) {
      EXPECT_EQ(warning, nullptr);
    } else {
      ASSERT_NE(warning, nullptr);
      EXPECT_TRUE(warning->isErrorWithDomainCode(MXKWarningDomain, want.warning->code()));
      EXPECT_EQ(warning->localizedDescription(), *want.text);
    }
    // Lock and warning are stored on the request itself. If members shared one object, the verdict
    // for the last of them would overwrite the others, and the capable tablet could lose its lock
    // because of the desktop.
    for (const auto* other : seen) EXPECT_NE(other, open.get()) << "each member has its own request";
    seen.push_back(open.get());
  }

  // Not locked: nobody gets a warning.
  proxy->recorder.requests.clear();
  MXKOpenAppAgendaAction unlocked("O", "org.example.maps", "Maps", 3, false, nullptr);
  // The same three members that were warned above. The warning is about a lock that was asked for
  // and dropped, so without that wish there is nothing to report and the app simply opens.
  itemOf(unlocked, {desktop, remote, oldTablet});
  for (const auto& sent : proxy->recorder.requests) EXPECT_EQ(mxk_customError(*innerOf(sent)), nullptr);
}

TEST_F(AgendaActionItemsTest, NavigateToALinkSendsEachReadyMemberItsOwnOpenURLRequest) {
  auto desktop = makeMember([](MemberState& s) { s.student = "desk"; s.platform = 2; });
  // The action has a link and names no app, so the request opens a URL. It also asks for the lock,
  // which the checks on both copies depend on.
  MXKNavigateAgendaAction action("N", "Volcanoes", std::nullopt, "Browser",
                                 PFURL::URLWithString("https://example.org/volcanoes"), {}, true, {}, nullptr);
  auto item = itemOf(action, {ready, desktop, offline});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->identifier(), "Navigate");
  // Two tasks for three members: others are ready, so the offline one is left out.
  EXPECT_EQ(item->operation()->remoteTaskOperations().size(), 2u);
  ASSERT_EQ(sentStudents(), (std::vector<std::string>{"ready", "desk"}));
  auto first = std::dynamic_pointer_cast<LSKOpenURLRequest>(innerOf(proxy->recorder.requests[0]));
  auto second = std::dynamic_pointer_cast<LSKOpenURLRequest>(innerOf(proxy->recorder.requests[1]));
  ASSERT_TRUE(first && second);
  // Separate objects again, because the second is changed for the desktop while the first must
  // keep its lock.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->URL()->absoluteString(), "https://example.org/volcanoes");
  EXPECT_EQ(first->URLDisplayName(), "Volcanoes");
  EXPECT_TRUE(first->handlesNotifications());
  EXPECT_TRUE(first->lockInApp());
  EXPECT_EQ(mxk_customError(*first), nullptr);
  // The desktop's copy alone lost the lock.
  EXPECT_FALSE(second->lockInApp());
  ASSERT_NE(mxk_customError(*second), nullptr);
  EXPECT_EQ(mxk_customError(*second)->code(), 2);

  // The teacher's own request is the plain one: no notifications asked for.
  auto own = std::dynamic_pointer_cast<LSKOpenURLRequest>(requestOf(action));
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(own->handlesNotifications());
  // The lock stays as the action asked for it, since no member's device is involved that could
  // rule it out.
  EXPECT_TRUE(own->lockInApp());
}

TEST_F(AgendaActionItemsTest, NavigateIntoAnAppCarriesTheSerialisedActivity) {
  // No link this time, but a path into the content and two apps that can handle it. The first app
  // in the list is the one opened.
  MXKNavigateAgendaAction action("N", "Chapter 2", std::string("Rocks"), "Books", std::nullopt,
                                 {"library", "rocks", "chapter-2"}, false, {"com.vorel.books", "org.example.reader"},
                                 nullptr);
  auto item = itemOf(action, {ready});
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(proxy->recorder.requests.size(), 1u);
  auto open = std::dynamic_pointer_cast<LSKOpenAppRequest>(innerOf(proxy->recorder.requests[0]));
  ASSERT_NE(open, nullptr);
  // The app's identifier is used twice on the request, as the app to open and as the activity
  // type. The type inside the serialised data is a different one, the action type checked further
  // down.
  EXPECT_EQ(open->bundleIdentifier(), "com.vorel.books");
  EXPECT_EQ(open->activityType(), "com.vorel.books");
  EXPECT_TRUE(open->handlesNotifications());
  ASSERT_TRUE(open->activityData().has_value());
  // The data is read back as a property list, so the test checks what a receiver would find in it
  // and not its exact bytes.
  auto form = PFPropertyList::propertyListWithData(*open->activityData());
  ASSERT_TRUE(form.ok());
  const auto* dictionary = form.value().dictionaryValue();
  ASSERT_NE(dictionary, nullptr);
  ASSERT_NE(dictionary->at("activityType").stringValue(), nullptr);
  EXPECT_EQ(*dictionary->at("activityType").stringValue(), GKTUserActivityActionType);
  const auto* userInfo = dictionary->at("userInfo").dictionaryValue();
  ASSERT_NE(userInfo, nullptr);
  // The item's whole path travels as an array in order from the outermost level, so the last of
  // its three elements is the chapter.
  const auto* path = userInfo->at(GKTUserActivityItemIdentifier).arrayValue();
  ASSERT_NE(path, nullptr);
  ASSERT_EQ(path->size(), 3u);
  EXPECT_EQ(*(*path)[2].stringValue(), "chapter-2");

  // Without handling apps: an open-app request naming no app.
  MXKNavigateAgendaAction nowhere("N2", "", std::nullopt, "", std::nullopt, {}, false, {}, nullptr);
  auto request = std::dynamic_pointer_cast<LSKOpenAppRequest>(requestOf(nowhere));
  ASSERT_NE(request, nullptr);
  // Both fields are absent, not empty strings, so a reader has to test for a value before using
  // them.
  EXPECT_FALSE(request->bundleIdentifier().has_value());
  EXPECT_FALSE(request->activityType().has_value());
  EXPECT_FALSE(request->handlesNotifications());
}

TEST_F(AgendaActionItemsTest, ActivitySerialisationFailingLateOrNeverIsBoundedAndSafe) {
  // The clock has to be in place before any action is asked for, so that the wait is measured on
  // it and moves only when the test advances it.
  PFScopedManualClock clock;
  MXKNavigateAgendaAction action("N", "Chapter", std::nullopt, "Books", std::nullopt, {"c"}, false,
                                 {"com.vorel.books"}, nullptr);

  // A failing serialisation gives no item and no request.
  PFUserActivity::setDataSerializer([](const PFUserActivity&, const PFValue::Dictionary&,
                                       PFUserActivity::DataCompletion completion) {
    // The completion is called inside the serializer, with no delay at all. itemOf still insists
    // that the item arrives only after the call has returned, so an immediate failure is delivered
    // in the same way as a slow success.
    completion(std::nullopt, MXKError(MXKErrorCodeBookmarkInaccessible));
  });
  // A failure is final and nothing is sent, unlike the silence tested next, where the app is still
  // opened. The two must not be merged into one path.
  EXPECT_EQ(itemOf(action, {ready}), nullptr);
  EXPECT_EQ(requestOf(action), nullptr);
  EXPECT_TRUE(proxy->recorder.requests.empty());

  // One that has not answered when the wait ends: the app opens without the
  // activity, and the answer that comes later changes nothing.
  PFUserActivity::DataCompletion pending;
  PFUserActivity::setDataSerializer([&](const PFUserActivity&, const PFValue::Dictionary&,
                                        PFUserActivity::DataCompletion completion) { pending = std::move(completion); });
  bool answered = false;
  std::shared_ptr<MXKActionItem> item;
  // The helper itemOf cannot be used here: it runs the loop until the answer is there, while this
  // test has to move the clock by hand before any answer may come.
  mxk_actionItemFor(action, requirements({ready}), [&](std::shared_ptr<MXKActionItem> answer) {
    EXPECT_FALSE(answered);
    answered = true;
    item = std::move(answer);
  });
  // Serialising has already begun when the call returns, without a turn of the main loop.
  ASSERT_TRUE(pending != nullptr);
  // The main loop keeps running while the activity is being serialised.
  bool otherWorkRan = false;
  PFRunLoop::main().performBlock([&] { otherWorkRan = true; });
  PFRunLoop::main().runPending();
  EXPECT_TRUE(otherWorkRan);
  // First to 0.01 short of the limit, where nothing may have been answered yet, then 0.02 further,
  // which is 0.01 past it. Together the steps show that the wait ends neither early nor much too
  // late.
  clock.advance(MXKAgendaActivitySerializationTimeout - 0.01);
  // A timer that was wrongly due would need this turn of the loop to fire; without it the next
  // check would pass even if the limit were too short.
  PFRunLoop::main().runPending();
  EXPECT_FALSE(answered);
  clock.advance(0.02);
  ASSERT_TRUE(runUntil([&] { return answered; }));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(proxy->recorder.requests.size(), 1u);
  auto open = std::dynamic_pointer_cast<LSKOpenAppRequest>(innerOf(proxy->recorder.requests[0]));
  ASSERT_NE(open, nullptr);
  // The request goes out complete except for the activity, so the student still gets the app.
  EXPECT_FALSE(open->activityData().has_value());
  // The late answer, from another thread as a platform's would come.
  std::thread late([&] { pending(PFDataFromString("late"), nullptr); });
  // Joining first means that whatever the late answer posts to the main loop is already queued
  // when the loop is run, and that the checks do not race with the other thread.
  late.join();
  PFRunLoop::main().runPending();
  // This is the request already handed to the performer. A late answer must neither write into it
  // nor cause a second one, so the count is checked as well.
  EXPECT_FALSE(open->activityData().has_value());
  EXPECT_EQ(proxy->recorder.requests.size(), 1u);
}

TEST_F(AgendaActionItemsTest, ShareResolvesTheAssetsAndAsksTheClassPerformer) {
  auto asset = [](std::optional<std::string> path) {
    return std::make_shared<MXKAgendaAsset>(std::make_shared<FixedBookmark>(std::move(path)));
  };
  // The asset in the middle cannot be resolved. It is skipped without spoiling the others, so
  // three assets give two files, still in their order.
  MXKShareAgendaAction action("S", {asset("/tmp/a.pdf"), asset(std::nullopt), asset("/tmp/c.key")}, nullptr);
  auto item = itemOf(action, {offline, ready});
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->identifier(), "Share");
  EXPECT_FALSE(item->showsDisclosureIndicator());
  EXPECT_FALSE(item->action().has_value());
  // The item holds the batch that the performer returned, the same object, so running the item's
  // operation runs the sharing itself.
  EXPECT_EQ(item->operation(), sharing->batch);
  ASSERT_EQ(sharing->sharedURLs.size(), 2u);
  EXPECT_EQ(sharing->sharedURLs[0].path(), "/tmp/a.pdf");
  EXPECT_EQ(sharing->sharedURLs[1].path(), "/tmp/c.key");
  // Access is to be extended along with the files.
  EXPECT_TRUE(sharing->extended);
  EXPECT_EQ(sharing->sharedMembers, (std::vector<MXKClassMemberRef>{offline, ready})) << "not narrowed";
  EXPECT_EQ(sharing->course, course);

  // Nothing to share, or no sharing operation: no item.
  EXPECT_EQ(itemOf(MXKShareAgendaAction("S0"), {ready}), nullptr);
  // Assets that all fail to resolve are treated like an action without assets.
  EXPECT_EQ(itemOf(MXKShareAgendaAction("S1", {asset(std::nullopt)}, nullptr), {ready}), nullptr);
  // Still the one call from the first share: with no file left the performer is not even asked. In
  // the last case it is asked, answers null, and the item is null in turn.
  EXPECT_EQ(sharing->calls, 1);
  sharing->answers = false;
  EXPECT_EQ(itemOf(action, {ready}), nullptr);
  EXPECT_EQ(sharing->calls, 2);
}

TEST_F(AgendaActionItemsTest, PlainRequestsForTheTeachersOwnComputer) {
  auto open = std::dynamic_pointer_cast<LSKOpenAppRequest>(
      requestOf(MXKOpenAppAgendaAction("O", "org.example.maps", "Maps", 1, true, nullptr)));
  ASSERT_NE(open, nullptr);
  // Unlike the teacher's own link request, this one does ask for notifications, so the two kinds
  // cannot be assumed to agree. The platform and the lock are taken from the action as they are,
  // with no members to compare them with.
  EXPECT_TRUE(open->handlesNotifications());
  EXPECT_EQ(open->bundleIdentifier(), "org.example.maps");
  EXPECT_TRUE(open->lockInApp());
  // These kinds have no meaning on a single computer of the teacher's, and the answer is null. The
  // completion still has to come, because requestOf waits for it.
  EXPECT_EQ(requestOf(MXKLockAgendaAction("L")), nullptr);
  EXPECT_EQ(requestOf(MXKShareAgendaAction("S")), nullptr);
  EXPECT_EQ(requestOf(MXKBeamcastAgendaAction("B")), nullptr);
}

}  // namespace agenda_action_items_test
