// What the usage statistics send: the action events and the summary of a
// class session, recorded by the stand-in app's analytics service.

#include <gtest/gtest.h>

#include <set>

#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsAdditions.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMAnalyticsValues.h"
#include "LessonaryViewModelKit/foundation/analytics/LVMUsageStatistics.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKTeacherCreatedGroup.h"
#include "MentorixKit/client/MXKActionIdentifiers.h"
#include "MentorixKit/client/MXKActionItem.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/client/MXKSmartStudentGroup.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "app/LSAAnalytics.h"
#include "app/LSAStandInApp.h"
#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFUUID.h"
#include "platform/foundation/testkit/PFManualTimeSource.h"

namespace {

// Each call makes a new random UUID, so two calls never name the same course. A test whose objects
// must share a course calls this once and passes the result on, as the grouping test below does.
FWFControlGroupIdentifierRef courseIdentifier() {
  return std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 7);
}

// The prefix decides the configuration type that the statistics report. For the students only the
// number matters: 3 gives "student-0" to "student-2" and a StudentCount of 3 in the summary, and
// the default of 0 leaves the list empty.
std::shared_ptr<MXKCourse> courseWithPrefix(const std::string& prefix, std::size_t students = 0) {
  auto course = std::make_shared<MXKCourse>(courseIdentifier(), prefix);
  std::vector<std::string> identifiers;
  for (std::size_t i = 0; i < students; ++i) identifiers.push_back("student-" + std::to_string(i));
  course->setStudentIdentifiers(identifiers);
  return course;
}

// A student known by name, on a device that is online or not.
std::shared_ptr<MXKClassMember> member(const std::string& identifier, const std::string& given, bool online) {
  auto member = MXKClassMember::initWithStudentIdentifier(identifier);
  auto student = std::make_shared<MXKStudent>(identifier);
  student->setGivenName(given);
  // The names here and the device texts below are searched for in the sent events at the end of
  // the first test, so a change to them has to be made in that list too.
  student->setFamilyName("Quill");
  member->updateWithStudent(*student);
  // An offline member gets neither a device pair nor a device. The first test's TargetCount
  // depends on this branch: of three picked members the two online ones are counted.
  if (online) {
    member->setStudentDevicePairIdentifier(
        std::make_shared<MXKStudentDevicePairIdentifier>(identifier, "device-" + identifier));
    auto device = std::make_shared<MXKDevice>("device-" + identifier);
    device->setName("Tablet of " + given);
    device->setPlatform(1);
    device->setLockState(1);
    device->setScreenState(1);
    member->updateWithDevice(device);
  }
  return member;
}

// Dropping the values lets a test compare the exact set of keys, so a key too many fails as well
// as one too few, whatever the values are.
std::set<std::string> keysOf(const PFValue::Dictionary& payload) {
  std::set<std::string> keys;
  for (const auto& [key, value] : payload) keys.insert(key);
  return keys;
}

class LVMUsageStatisticsTest : public ::testing::Test {
 protected:
  // This runs after the members below are built, since gtest constructs the whole fixture first.
  void SetUp() override { MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>()); }

  // Declared first, so manual time is in place before the statistics are built and, as members go
  // in reverse order, is removed after them.
  PFScopedManualClock clock;
  std::shared_ptr<LSAAnalytics> analytics = std::make_shared<LSAAnalytics>();
  // Has to stay below the analytics service, which its initializer reads.
  std::shared_ptr<LVMUsageStatistics> statistics = LVMUsageStatistics::initWithAnalyticsPrimitives(analytics);
  LVMClassSessionActionAnalyticsMetadata metadata{LVMStudentGroupingAll, 5};
};

}  // namespace

// Runs one whole session: each action sends its event when it is performed, creating a group is
// only counted, and the end sends the summary. The order of the three recorded events follows from
// this.
TEST_F(LVMUsageStatisticsTest, AClassSessionSendsItsActionsAtOnceAndItsSummaryAtTheEnd) {
  auto course = courseWithPrefix(MXKCourseManagedLoggingPrefix, 3);
  const std::vector<std::shared_ptr<MXKClassMember>> picked = {member("s1", "Ada", true), member("s2", "Bo", true),
                                                               member("s3", "Cy", false)};
  statistics->classSessionDidBeginWithCourse(*course);

  // Navigate on three hand-picked students, of whom two are online.
  const std::int64_t grouping = lvm_groupingForSelection(true, nullptr);
  // The grouping is "Selection" because the flag for a hand-picked selection was true, with no
  // group given. Three members are passed, but the event reports 2, those with a device online.
  lvm_logDidPerformAction(*MXKActionItem::itemWithIdentifier(MXKActionIdentifierNavigate), grouping, picked,
                          *statistics);
  lvm_logDidPerformAction(*MXKActionItem::itemWithIdentifier(MXKActionIdentifierLock), grouping, picked, *statistics);
  // Sends no event of its own. It shows only as CreateGroupCount in the summary, which is why
  // three events are expected and not four.
  statistics->userDidCreateGroup();
  // Moves the manual clock without waiting, and the summary's Duration of 90.0 is exactly this
  // step.
  clock.advance(90);
  auto group = std::make_shared<MXKTeacherCreatedGroup>(course->courseIdentifier());
  // The group list given here yields CustomGroupCount and the course yields StudentCount.
  // CreateGroupCount comes from the earlier call instead, so the two group counts agree at 1 for
  // different reasons.
  statistics->classSessionDidEndWithCourseGroups(*course, {group});

  const auto& events = analytics->events();
  // An assertion and not an expectation, because the lines below index the events and would read
  // past the end if one were absent.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "com.vorel.lessonary.mentorix.classSession.action");
  EXPECT_EQ(events[0].payload, (PFValue::Dictionary{{"Name", "Navigate"},
                                                    {"Grouping", "Selection"},
                                                    {"TargetCount", 2},
                                                    {"ConfigurationType", "Managed"}}));
  EXPECT_EQ(events[1].payload, (PFValue::Dictionary{{"Name", "Lock"},
                                                    {"Grouping", "Selection"},
                                                    {"TargetCount", 2},
                                                    {"ConfigurationType", "Managed"}}));
  EXPECT_EQ(events[2].name, "com.vorel.lessonary.mentorix.classSession.summary");
  const auto& summary = events[2].payload;
  // Counters at zero are sent too, so all 19 keys must be there. A key added to the summary has to
  // be added here, and its value checked below: seven keys are compared one by one and the other
  // twelve in the loop.
  EXPECT_EQ(keysOf(summary),
            (std::set<std::string>{"ConfigurationType", "Duration", "OpenCount", "NavigateCount", "HideCount",
                                   "LockCount", "UnlockCount", "MuteCount", "AssignCount", "UnassignCount",
                                   "RemoteConnectCount", "RemoteDisconnectCount", "PasswordResetCount",
                                   "LogOutCount", "StudentCount", "CreateGroupCount", "DeleteGroupCount",
                                   "CustomGroupCount", "BeamcastCount"}));
  EXPECT_EQ(summary.at("ConfigurationType"), PFValue("Managed"));
  EXPECT_EQ(summary.at("Duration").realValue(), 90.0);
  EXPECT_EQ(summary.at("NavigateCount"), PFValue(1));
  EXPECT_EQ(summary.at("LockCount"), PFValue(1));
  EXPECT_EQ(summary.at("CreateGroupCount"), PFValue(1));
  EXPECT_EQ(summary.at("StudentCount"), PFValue(3));
  EXPECT_EQ(summary.at("CustomGroupCount"), PFValue(1));
  for (const char* key : {"OpenCount", "HideCount", "UnlockCount", "MuteCount", "AssignCount", "UnassignCount",
                          "RemoteConnectCount", "RemoteDisconnectCount", "PasswordResetCount", "LogOutCount",
                          "DeleteGroupCount", "BeamcastCount"}) {
    EXPECT_EQ(summary.at(key), PFValue(0)) << key;
  }
  // Ending the session drops the summary, so there is none to read until the next begin.
  EXPECT_EQ(statistics->classSummaryEvent(), nullptr);

  // No event carries anything of a student: no identifier, name or device.
  for (const auto& event : events) {
    for (const auto& [key, value] : event.payload) {
      // Numbers give a null pointer here and are skipped. Text values are searched for each
      // fragment anywhere inside them, not just compared whole.
      if (const std::string* text = value.stringValue()) {
        for (const char* personal : {"s1", "s2", "Ada", "Bo", "Quill", "device", "Tablet"}) {
          EXPECT_EQ(text->find(personal), std::string::npos) << key << " = " << *text;
        }
      }
    }
  }
}

// Covers the states around a session: none begun, one begun over another, and one with nowhere to
// send to.
TEST_F(LVMUsageStatisticsTest, OutsideASessionNothingIsCountedOrSent) {
  statistics->userDidPerformLockWithMetadata(metadata);
  statistics->userDidCreateGroup();
  // An end without a begin sends no summary. The check below covers all three calls, so the lock
  // action must not have sent its event either.
  statistics->classSessionDidEndWithCourseGroups(*courseWithPrefix(""), {});
  EXPECT_TRUE(analytics->events().empty());

  // A second begin drops the first summary unsent; what it counted is gone.
  auto course = courseWithPrefix(MXKCourseAdHocLoggingPrefix);
  statistics->classSessionDidBeginWithCourse(*course);
  // The event goes out at once and so survives the second begin, while the count lives in the
  // first summary and is lost. That leaves two events, this "Hide" and the second session's
  // summary with a HideCount of 0; a summary sent by the second begin would make three.
  statistics->userDidPerformHideWithMetadata(metadata);
  statistics->classSessionDidBeginWithCourse(*course);
  statistics->classSessionDidEndWithCourseGroups(*course, {});
  ASSERT_EQ(analytics->events().size(), 2u);
  EXPECT_EQ(analytics->events()[0].payload.at("Name"), PFValue("Hide"));
  EXPECT_EQ(analytics->events()[0].payload.at("ConfigurationType"), PFValue("AdHoc"));
  EXPECT_EQ(analytics->events()[1].payload.at("HideCount"), PFValue(0));

  // Without analytics primitives nothing is sent and nothing fails.
  auto silent = LVMUsageStatistics::initWithAnalyticsPrimitives(nullptr);
  silent->classSessionDidBeginWithCourse(*course);
  silent->userDidPerformLockWithMetadata(metadata);
  // Counting goes on without a service, so the open summary still shows the lock. Only the sending
  // is left out.
  EXPECT_EQ(silent->classSummaryEvent()->lockCount, 1u);
  silent->classSessionDidEndWithCourseGroups(*course, {});
}

TEST_F(LVMUsageStatisticsTest, EachActionHasItsCounterAndName) {
  // Ties an action identifier to the name sent and to the summary field it raises. The pointer to
  // member lets one loop read a different field for each row, and a new counted action needs a row
  // here.
  struct Row {
    const char* identifier;
    const char* name;
    std::uint64_t LVMClassSessionSummaryAnalyticsEvent::*counter;
  };
  using S = LVMClassSessionSummaryAnalyticsEvent;
  const Row rows[] = {
      {MXKActionIdentifierOpen, "Open", &S::openCount},
      {MXKActionIdentifierNavigate, "Navigate", &S::navigateCount},
      {MXKActionIdentifierHide, "Hide", &S::hideCount},
      {MXKActionIdentifierLock, "Lock", &S::lockCount},
      {MXKActionIdentifierUnlock, "Unlock", &S::unlockCount},
      {MXKActionIdentifierResetPassword, "PasswordReset", &S::passswordResetCount},
      {MXKActionIdentifierMute, "Mute", &S::muteCount},
      {MXKActionIdentifierAssign, "Assign", &S::assignCount},
      {MXKActionIdentifierUnassign, "Unassign", &S::unassignCount},
      {MXKActionIdentifierConnect, "RemoteConnect", &S::remoteConnectCount},
      {MXKActionIdentifierDisconnect, "RemoteDisconnect", &S::remoteDisconnectCount},
      {MXKActionIdentifierLogOut, "LogOut", &S::logOutCount},
      {MXKActionIdentifierBeamcast, "Beamcast", &S::beamcastCount},
  };
  auto course = courseWithPrefix(MXKCourseVSMLoggingPrefix);
  for (const Row& row : rows) {
    // Beginning again replaces the previous row's summary, so the count of 1 comes from this row's
    // action alone.
    statistics->classSessionDidBeginWithCourse(*course);
    // Cleared after the begin, so that the first recorded event is the one this row's action
    // sends.
    analytics->removeAllEvents();
    // With no members the action is still sent and counted, with a TargetCount of 0.
    lvm_logDidPerformAction(*MXKActionItem::itemWithIdentifier(row.identifier), LVMStudentGroupingCustom, {},
                            *statistics);
    ASSERT_EQ(analytics->events().size(), 1u) << row.identifier;
    EXPECT_EQ(analytics->events()[0].payload.at("Name"), PFValue(row.name));
    EXPECT_EQ(analytics->events()[0].payload.at("Grouping"), PFValue("Custom"));
    EXPECT_EQ(analytics->events()[0].payload.at("TargetCount"), PFValue(0));
    EXPECT_EQ(analytics->events()[0].payload.at("ConfigurationType"), PFValue("VSM"));
    // The summary is read while the session is open, since it is gone after the end. The
    // parentheses are needed: the event is dereferenced first, then the row's field is picked from
    // it.
    EXPECT_EQ((*statistics->classSummaryEvent()).*row.counter, 1u) << row.identifier;
  }
  analytics->removeAllEvents();
  // The last row's session is still open, so the silence comes from the actions themselves and not
  // from the lack of a session. An identifier that is not known is passed over in the same way.
  for (const char* other : {MXKActionIdentifierSelect, MXKActionIdentifierEndClass, "NoSuchAction"}) {
    lvm_logDidPerformAction(*MXKActionItem::itemWithIdentifier(other), LVMStudentGroupingAll, {}, *statistics);
  }
  EXPECT_TRUE(analytics->events().empty());
}

TEST(LVMAnalyticsValuesTest, CoursesAndGroupsHaveTheirKindsAndTexts) {
  // This test does not use the fixture, so it has to set MXK up itself before it makes courses and
  // groups.
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  struct Prefix {
    const char* prefix;
    const char* text;
  };
  // An empty prefix counts as "Managed", while a prefix that is not recognised gives "None", the
  // same text as "sample.".
  for (const Prefix& row : {Prefix{"adhoc.", "AdHoc"}, Prefix{"vsm.", "VSM"}, Prefix{"", "Managed"},
                            Prefix{"sample.", "None"}, Prefix{"other.", "None"}}) {
    EXPECT_EQ(LVMStringForConfigurationType(lvm_configurationType(*courseWithPrefix(row.prefix))), row.text)
        << row.prefix;
  }
  // A number that stands for no configuration type gives "Unknown", which is distinct from the
  // "None" of a course with an unrecognised prefix.
  EXPECT_EQ(LVMStringForConfigurationType(3), "Unknown");
  EXPECT_EQ(LVMStringForConfigurationType(5), "Unknown");
  EXPECT_EQ(LVMStringForStudentGrouping(0), "Unknown");
  EXPECT_EQ(LVMStringForStudentGrouping(7), "Unknown");

  auto identifier = courseIdentifier();
  // Both smart groups are of one class, so the group identifier tells them apart: the all-students
  // identifier gives All, another such as "ONLINE" gives Smart.
  MXKSmartStudentGroup all(MXKSmartStudentGroupAllGroupIdentifier, identifier);
  MXKSmartStudentGroup online("ONLINE", identifier);
  MXKTeacherCreatedGroup custom(identifier);
  EXPECT_EQ(lvm_grouping(&all), LVMStudentGroupingAll);
  EXPECT_EQ(lvm_grouping(&online), LVMStudentGroupingSmart);
  EXPECT_EQ(lvm_grouping(&custom), LVMStudentGroupingCustom);
  EXPECT_EQ(lvm_grouping(nullptr), LVMStudentGroupingUnknown);
  // A hand-picked selection wins over the group it was made in. With false the group's own kind is
  // used, here Custom.
  EXPECT_EQ(lvm_groupingForSelection(true, &custom), LVMStudentGroupingSelection);
  EXPECT_EQ(lvm_groupingForSelection(false, &custom), LVMStudentGroupingCustom);
}

// Goes through the process-wide object instead of one made for the test. Its events must turn up
// in the started app's analytics service, so the app is started before the first call.
TEST(LVMSharedUsageStatisticsTest, TheSharedStatisticsReportToTheAppsAnalyticsService) {
  auto app = LSAStandInApp::make();
  app->start();
  auto course = courseWithPrefix(MXKCourseManagedLoggingPrefix, 2);
  LVMUsageStatistics::shared().classSessionDidBeginWithCourse(*course);
  LVMUsageStatistics::shared().userDidPerformMuteWithMetadata({LVMStudentGroupingAll, 2});
  // The shared object outlives this test, so ending the session also keeps an open summary from
  // reaching later users.
  LVMUsageStatistics::shared().classSessionDidEndWithCourseGroups(*course, {});
  ASSERT_EQ(app->analytics()->events().size(), 2u);
  EXPECT_EQ(app->analytics()->events()[0].payload.at("Name"), PFValue("Mute"));
  EXPECT_EQ(app->analytics()->events()[1].payload.at("MuteCount"), PFValue(1));
  EXPECT_EQ(app->analytics()->events()[1].payload.at("StudentCount"), PFValue(2));
}
