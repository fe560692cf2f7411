// The end-of-class summary as the class-session screen asks for it: fetched
// from this process's real daemon after a class of simulated devices whose
// students switch apps, with the class's inbox; and its sections' rules on
// activities made here (orders, attendance and usage texts, ranges,
// pictures, the leave alert, the live values answering and told by key).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/inbox/LVMConcreteInboxViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryTimelineViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryViewModel.h"
#include "LessonaryViewModelKit/catalog_inbox/tests/LVMInboxTestSupport.h"
#include "LessonaryViewModelKit/foundation/colors/LVMColors.h"
#include "LessonaryViewModelKit/foundation/tests/LVMObservableKeysCheck.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/classsession/MXKEventLogFetcher.h"
#include "MentorixKit/client/MXKClassSessionController.h"
#include "MentorixKit/core/primitives/MXKFont.h"
#include "app/testing/LSAAppTest.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFStringServices.h"

using namespace lvm_inbox_test;

namespace {

// Initialised with the file's other static data, ahead of the tests, so the daemon is configured
// before a test first asks for it. Only the call's effect matters; the value is not read here,
// hence maybe_unused.
[[maybe_unused]] const bool kClassSummaryDaemonConfigured = mxk_configureTestDaemon();

// Keeps each summary that asks to be dismissed, in order, so a test can check both how often the
// delegate was told and that it was told about the very object it holds.
class RecordingSummaryDelegate : public LVMClassSummaryViewModelDelegate {
 public:
  void classSummaryWantsToDismiss(const std::shared_ptr<LVMConcreteClassSummaryViewModel>& summary) override {
    dismissed.push_back(summary);
  }
  std::vector<std::shared_ptr<LVMConcreteClassSummaryViewModel>> dismissed;
};

// The smallest session source a summary can be made from: a course and an inbox. The inbox is
// shared with the test, so marking a row read there is what the summary's items-shared section
// then sees.
class Session : public LVMClassSummarySessionSource {
 public:
  Session(FWFControlGroupIdentifierRef course, std::shared_ptr<LVMConcreteInboxViewModel> inbox)
      : course_(std::move(course)), inbox_(std::move(inbox)) {}
  FWFControlGroupIdentifierRef courseIdentifier() const override { return course_; }
  std::shared_ptr<LVMConcreteInboxViewModel> inboxViewModel() const override { return inbox_; }

 private:
  FWFControlGroupIdentifierRef course_;
  std::shared_ptr<LVMConcreteInboxViewModel> inbox_;
};

// A font whose strings are 10 points per byte.
class TenPointFont : public MXKFont {
 public:
  // Bytes are counted, not letters, so widths follow exactly from a text's size(): "20 minutes" is
  // 10 bytes and 100 points wide. That lets the width test ask for a limit that a text meets to
  // the point.
  double widthOfString(const std::string& string) override { return 10.0 * static_cast<double>(string.size()); }
};

// Student first, device second. Two pairs with the same student and different devices stand for
// one student on two devices, which the counting rules below depend on.
MXKStudentDevicePairIdentifierRef pairOf(const std::string& student, const std::string& device) {
  return std::make_shared<MXKStudentDevicePairIdentifier>(student, device);
}

class LVMClassSummaryTest : public LSAAppTest {
 protected:
  // Waits for something that needs both the main loop and the test clock. Each round runs the loop
  // with a limit of 0.25, then moves the clock on by 0.5, so timers driven by that clock come due.
  // After 400 rounds the clock has moved 200 seconds; the condition is checked once more because
  // the last advance comes after the last loop run.
  bool settle(const std::function<bool()>& condition) {
    for (int round = 0; round < 400; ++round) {
      if (PFRunMainLoopUntil(condition, 0.25)) return true;
      clock.advance(0.5);
    }
    return condition();
  }

  // An activity over [start, start + seconds] of the class, on the tablet.
  MXKActivityRef use(const std::string& bundle, double start, double seconds, std::uint64_t platform = 1) const {
    // Both figures are seconds, the first counted from classStart: use(bundle, 200, 30) covers 200
    // to 230 seconds into the class. Nothing limits the activity to the class's hour.
    return std::make_shared<MXKAppActivity>(
        MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(bundle, platform),
        std::make_shared<MXKDateRange>(classStart.dateByAddingTimeInterval(start),
                                       classStart.dateByAddingTimeInterval(start + seconds)));
  }
  // A class of `enrolled` students ("s1"...) over an hour; `used` maps pairs to activities.
  std::shared_ptr<MXKClassSessionActivity> activity(std::size_t enrolled,
                                                    const std::vector<std::pair<MXKStudentDevicePairIdentifierRef,
                                                                                std::vector<MXKActivityRef>>>& used) const {
    // Every call makes a course with a fresh identifier, so two activities made in one test do not
    // belong to the same class.
    auto course = std::make_shared<MXKCourse>(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 3), "summary");
    std::vector<std::string> students;
    // Enrolment depends only on the count: activity(3, ...) enrols s1, s2 and s3 whoever appears
    // in `used`. Pairs should therefore name students from that series, or they would be joined
    // without being enrolled.
    for (std::size_t index = 1; index <= enrolled; ++index) students.push_back("s" + std::to_string(index));
    course->setStudentIdentifiers(students);
    MXKStudentDevicePairIdentifierSet pairs;
    MXKTimelineSet timelines;
    // A pair listed here has joined, even with an empty list of activities; it then gets a
    // timeline without any use. The attendance check for "All students joined" relies on this.
    for (const auto& [pair, activities] : used) {
      pairs.insert(pair);
      timelines.insert(std::make_shared<MXKTimeline>(pair, MXKActivitySet(activities.begin(), activities.end())));
    }
    return std::make_shared<MXKClassSessionActivity>(
        course, std::make_shared<MXKDateRange>(classStart, classStart.dateByAddingTimeInterval(3600)), pairs, timelines);
  }
  // Replaces the list in the fixture's single provider, from which earlier tables were built too.
  // The tests finish with the sections of one table before they call this again with other
  // members.
  std::shared_ptr<MXKClassMemberLookupTable> lookup(const std::vector<MXKClassMemberRef>& list) {
    members->setClassMembers(list);
    return std::make_shared<MXKClassMemberLookupTable>(members);
  }
  static MXKClassMemberRef member(const std::string& student, const std::string& fullName) {
    return memberOfStudent(student, fullName);
  }
  // Has a provider of its own with no members, so nothing set through lookup() can put a row into
  // this inbox.
  std::shared_ptr<LVMConcreteInboxViewModel> emptyInbox() {
    return LVMConcreteInboxViewModel::initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(
        std::make_shared<TestMembers>(), {}, whiteboard()->daemonProxy());
  }
  // Two links the student "s2" shared, "A" and "B".
  static std::pair<MXKSharedLinkRef, MXKSharedLinkRef> twoLinksOfAli() {
    auto course = std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 4);
    auto a = std::make_shared<MXKSharedLink>(PFUUID::UUID(), course, "s2", PFDate::now(), std::string("A"),
                                             MXKSharedLinkFileTypeURL, PFURL::URLWithString("https://example.org/a"),
                                             false, std::nullopt);
    // B takes its course, student, time and address from A and differs by identifier and name,
    // which makes it a second item instead of the same one again.
    auto b = a->copy();
    b->setIdentifier(PFUUID::UUID());
    b->setDisplayName(std::string("B"));
    return {a, b};
  }
  // The class's inbox over `members`.
  std::shared_ptr<LVMConcreteInboxViewModel> inboxOf(const std::vector<MXKClassMemberRef>& members) {
    // The provider is separate from the one lookup() fills, but the member objects are the same
    // when a test passes them to both. Changing a student's shared links therefore reaches this
    // inbox.
    auto inboxMembers = std::make_shared<TestMembers>();
    inboxMembers->setClassMembers(members);
    auto inbox = LVMConcreteInboxViewModel::initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(
        inboxMembers, {}, whiteboard()->daemonProxy());
    // Lets the inbox take in the members before it is handed out, so a section made over it starts
    // with the items already shared.
    EXPECT_TRUE(PFRunMainLoopUntilIdle());
    return inbox;
  }
  template <class Provider>
  static std::vector<LVMClassSummaryTimelineViewModelRef> timelinesOf(Provider& provider) {
    std::vector<LVMClassSummaryTimelineViewModelRef> timelines;
    // The completion writes to a local variable, so this helper only suits providers that call
    // back before the call returns.
    provider.timelinesWithCompletion([&](const auto& list) { timelines = list; });
    return timelines;
  }

  // A fixed instant instead of the current time, so the range positions compared exactly below
  // come out the same on each run.
  const PFDate classStart = PFDate(800000000);
  std::shared_ptr<TestMembers> members = std::make_shared<TestMembers>();
};

}  // namespace

// Takes the summary through the real daemon from enrolment to dismissal. The order matters: the
// class has to be active and joined before app use can be logged, the logs fetched before the
// summary is asked for, and the link in the inbox before its section is counted.
TEST_F(LVMClassSummaryTest, AfterAClassOfStudentsSwitchingAppsTheSummaryTellsWhoJoinedAndWhatTheyUsed) {
  ClassPlan plan{.folder = "summary-road", .courseName = "Biology", .devices = devicesOfProfiles(2)};
  for (auto& device : plan.devices) device.configuration.faults.switchAppsEvery = 10;
  // Dana is enrolled without a device and so cannot join. That gives three students of whom two
  // attend, the source of "2 of 3 students joined" and of app rows with at most two users.
  plan.deviceLessStudents = {"dana"};
  // The names are picked by the student's index, and there are three of them for the two device
  // profiles plus Dana. A plan with more students needs more names, since the index is not checked
  // against the array.
  plan.studentRecord = [](const std::string& identifier, std::size_t index) {
    auto record = std::make_shared<MXKStudent>(identifier);
    const char* names[] = {"Sam", "Ali", "Dana"};
    record->setDisplayName(std::string(names[index]));
    return record;
  };
  enrollClass(plan);
  // A fatal assertion inside a helper returns only from that helper. Without this check the test
  // would carry on with a class that was not set up.
  ASSERT_FALSE(HasFatalFailure());
  activateClassThroughApp();
  ASSERT_FALSE(HasFatalFailure());
  joinClass();
  ASSERT_FALSE(HasFatalFailure());
  auto session = MXKClassSessionController::initWithDaemonProxyCourseIdentifier(whiteboard()->daemonProxy(), courseIdentifier);
  auto inbox = LVMConcreteInboxViewModel::initWithClassMemberProviderLoggingPrefixProviderDaemonProxy(
      session, {}, whiteboard()->daemonProxy());
  // Three members include Dana, who has no device. The summary takes its students from this
  // provider, so the list has to be complete first.
  ASSERT_TRUE(settle([&] { return session->classMembers().size() == 3; }));
  // The students switch apps for a minute, the teacher's daemon fetching
  // their logs as they go; then one shares a link.
  for (int step = 0; step < 30; ++step) {
    clock.advance(2.0);
    ASSERT_TRUE(waitFor([&] { return hub()->eventLogFetcher()->runningFetchCount() == 0; }));
  }
  ASSERT_GE(students[0].device->shareURLWithTeacher("https://example.org/cells", "Cells"), 1u);
  ASSERT_TRUE(settle([&] { return inbox->rows().size() == 1; }));

  auto delegate = std::make_shared<RecordingSummaryDelegate>();
  auto provider = std::make_shared<LVMConcreteClassSummaryViewModelProvider>(whiteboard()->daemonProxy());
  std::shared_ptr<LVMConcreteClassSummaryViewModel> summary;
  bool answered = false;
  Session source(courseIdentifier, inbox);
  provider->classSummaryViewModelForClassSessionViewModelClassMemberProviderDelegateCompletion(
      source, session, delegate, [&](const auto& made) {
        summary = made;
        answered = true;
      });
  EXPECT_FALSE(answered) << "the completion comes later";
  // The answer may need timers as well as the main loop, so the wait moves the clock on too.
  ASSERT_TRUE(settle([&] { return answered; }));
  ASSERT_NE(summary, nullptr);
  EXPECT_TRUE(summary->hasContent());

  // Two of the three enrolled students joined, one row each.
  auto studentsSection = summary->studentsViewModel();
  EXPECT_EQ(studentsSection->title(), "Students");
  EXPECT_EQ(studentsSection->subtitle(), "2 of 3 students joined");
  EXPECT_EQ(studentsSection->displayOrder(), 2u);
  ASSERT_EQ(studentsSection->studentViewModels().size(), 2u);
  for (const auto& row : studentsSection->studentViewModels()) {
    EXPECT_NE(row->classMember(), nullptr);
    EXPECT_GT(row->appCount(), 0u) << "switching apps was recorded";
    // The count shown on a row and the timelines it hands out have to agree, so an app cannot be
    // counted and then be missing from the opened row.
    EXPECT_EQ(timelinesOf(*row).size(), row->appCount());
  }

  // The apps, most widely used first, then by name.
  auto apps = summary->appsViewModel();
  ASSERT_TRUE(apps->hasContent());
  ASSERT_FALSE(apps->appViewModels().empty());
  EXPECT_EQ(apps->subtitle(), PFFormat("%lu apps", static_cast<unsigned long>(apps->appViewModels().size())));
  // Which apps were used depends on the simulated devices, so neighbours are compared instead of a
  // fixed list. With user counts 2, 1, 1 the first pair passes on the count alone, and only the
  // last two rows have their names compared.
  for (std::size_t index = 1; index < apps->appViewModels().size(); ++index) {
    const auto& before = apps->appViewModels()[index - 1];
    const auto& after = apps->appViewModels()[index];
    EXPECT_TRUE(before->userCount() > after->userCount() ||
                (before->userCount() == after->userCount() &&
                 PFLocalizedStandardCompare(before->appName(), after->appName()) != PFComparisonResult::Descending))
        << before->appName() << " before " << after->appName();
  }
  const auto& top = apps->appViewModels().front();
  EXPECT_LE(top->userCount(), 2u);
  // Not every enrolled student used it: Dana never joined.
  EXPECT_EQ(top->subtitle(), top->userCount() == 2 ? "2 Students" : "1 Student");
  // One timeline per student and device pair, not per student; a student using the app on two
  // devices would give two.
  EXPECT_EQ(timelinesOf(*top).size(), top->studentDevicePairIdentifiers().size());

  // The shared item is unread: leaving asks first; confirming dismisses.
  EXPECT_EQ(summary->sharedLinksViewModel()->subtitle(), "1 item");
  // `answered` is still true from the fetch. Cancelling calls back with false, if at all, and
  // leaves it true; only a call with true turns it false, which is what the last check of this
  // part looks for.
  auto alert = summary->summaryWillEndAlertViewModelWithConfirmationCompletion([&](bool confirmed) { answered = !confirmed; });
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), "Leave Class Summary?");
  EXPECT_EQ(alert->firstButtonTitle(), "Leave");
  EXPECT_EQ(alert->secondButtonTitle(), "Cancel");
  // Cancelling must not reach the delegate. The same alert is then confirmed, so one object shows
  // both outcomes.
  alert->userDidCancelAction();
  EXPECT_TRUE(delegate->dismissed.empty());
  alert->userDidConfirmAction();
  ASSERT_EQ(delegate->dismissed.size(), 1u);
  EXPECT_EQ(delegate->dismissed.front(), summary);
  EXPECT_FALSE(answered) << "the completion got true";

  // Once it is read, no confirmation is needed.
  inbox->rows().front()->markReadWithUndoManager(nullptr);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(summary->sharedLinksViewModel()->hasUnreadSharedLinks());
  // No alert means the screen may be left at once. The completion can be null here because there
  // is no alert to answer it.
  EXPECT_EQ(summary->summaryWillEndAlertViewModelWithConfirmationCompletion(nullptr), nullptr);
}

// Keeps two kinds of nothing apart: a failed fetch gives a null summary, while a class without
// joins, use or shared items gives a summary object whose hasContent() is false.
TEST_F(LVMClassSummaryTest, AFailingFetchOrAnEmptyClassGivesNoSummary) {
  // Set up before the request, since only a capture already in place can hold the error logged
  // when the fetch fails.
  PFLogCapture log{PFLogLevel::Error};
  auto provider = std::make_shared<LVMConcreteClassSummaryViewModelProvider>(whiteboard()->daemonProxy());
  // No class is active: the daemon has no activity for the course.
  Session source(std::make_shared<FWFControlGroupIdentifier>(PFUUID::UUID(), 9), emptyInbox());
  bool answered = false;
  std::shared_ptr<LVMConcreteClassSummaryViewModel> summary;
  provider->classSummaryViewModelForClassSessionViewModelClassMemberProviderDelegateCompletion(
      source, members, {}, [&](const auto& made) {
        summary = made;
        answered = true;
      });
  ASSERT_TRUE(waitFor([&] { return answered; }));
  EXPECT_EQ(summary, nullptr);
  EXPECT_TRUE(log.contains("Fetch class session activity operation failed"));

  // Nobody joined, nothing was used or shared: nothing to show.
  LVMConcreteClassSummaryViewModel empty(activity(3, {}), lookup({}), emptyInbox());
  EXPECT_FALSE(empty.hasContent());
  EXPECT_EQ(empty.studentsViewModel()->subtitle(), "No students joined");
  EXPECT_FALSE(empty.studentsViewModel()->hasContent());
  EXPECT_EQ(empty.appsViewModel()->appViewModels().size(), 0u);
  EXPECT_EQ(empty.summaryWillEndAlertViewModelWithConfirmationCompletion(nullptr), nullptr);
}

// Rows count students, not devices, while the pairs and timelines behind a row stay per device.
// Both numbers are checked on the same app.
TEST_F(LVMClassSummaryTest, AppRowsCountStudentsOnceSortByUseThenNameAndLeaveOutTheSystemApps) {
  auto sam = member("s1", "Sam"), ali = member("s2", "Ali");
  const auto samTablet = pairOf("s1", "tablet"), samDesk = pairOf("s1", "desk"), aliTablet = pairOf("s2", "tablet-2");
  // Atlas is used by Sam and Ali, so it counts 2 students. Maths10 runs on both of Sam's devices
  // but counts 1, as does Maths2, used by Ali alone. The home screen is used by Sam and must not
  // give a row.
  auto summaryActivity = activity(
      3, {{samTablet, {use("org.example.Maths10", 0, 60), use("org.example.Atlas", 100, 30), use("com.vorel.homedeck", 0, 9)}},
          {samDesk, {use("org.example.Maths10", 200, 30)}},
          {aliTablet, {use("org.example.Maths2", 0, 10), use("org.example.Atlas", 10, 10)}}});
  LVMConcreteClassSummaryAppsViewModel apps(summaryActivity, lookup({sam, ali}), 0);
  ASSERT_TRUE(apps.hasContent());
  std::vector<std::string> names;
  for (const auto& row : apps.appViewModels()) names.push_back(row->appName());
  // Unknown to the cache: named by bundle identifier. Atlas by two students,
  // then by name with numbers by value; the home screen left out.
  EXPECT_EQ(names, (std::vector<std::string>{"org.example.Atlas", "org.example.Maths2", "org.example.Maths10"}));
  EXPECT_EQ(apps.subtitle(), "3 apps");
  EXPECT_EQ(apps.title(), "App Usage");
  const auto& maths10 = apps.appViewModels()[2];
  EXPECT_EQ(maths10->userCount(), 1u) << "one student on two devices";
  EXPECT_EQ(maths10->studentDevicePairIdentifiers().size(), 2u);
  EXPECT_EQ(maths10->subtitle(), "1 Student");
  EXPECT_EQ(apps.appViewModels()[0]->subtitle(), "2 Students");
  // Asked for twice: comparing the lists compares the shared pointers, so equality means the same
  // timeline objects came back, not equal copies.
  auto first = timelinesOf(*maths10);
  auto second = timelinesOf(*maths10);
  ASSERT_EQ(first.size(), 2u) << "one timeline per device";
  EXPECT_EQ(first, second) << "made once";
  EXPECT_EQ(first[0]->title(), "Sam");
  // The tablet's timeline comes first and holds its own 60 seconds, without the 30 from the desk.
  // Adding 2^-52 does not move the expected value: doubles near 60 are 2^-47 apart, so the sum is
  // exactly 60.
  EXPECT_EQ(std::dynamic_pointer_cast<LVMConcreteClassSummaryAppTimelineViewModel>(first[0])->totalUsageTime(),
            60.0 + std::pow(2.0, -52));

  // Every enrolled student: "All Students".
  auto everyone = activity(1, {{samTablet, {use("org.example.Atlas", 0, 5)}}});
  LVMConcreteClassSummaryAppsViewModel all(everyone, lookup({sam}), 0);
  ASSERT_EQ(all.appViewModels().size(), 1u);
  EXPECT_EQ(all.appViewModels()[0]->subtitle(), "All Students");

  // Only system apps: no content.
  LVMConcreteClassSummaryAppsViewModel system(activity(1, {{samTablet, {use("com.vorel.homedeck", 0, 50)}}}), lookup({sam}), 0);
  EXPECT_FALSE(system.hasContent());
  EXPECT_TRUE(system.appViewModels().empty());
}

TEST_F(LVMClassSummaryTest, UsageTextsFollowTheDurationRulesAndFallBackWhenTooWide) {
  auto sam = member("s1", "Sam");
  const auto pair = pairOf("s1", "tablet");
  // The text uses one rounded unit. 3590 seconds are 59 minutes 50 seconds and become "1 hour";
  // 85000 are about 23.6 hours and become "1 day". Use of 0.4 seconds is raised to the least
  // amount told, one second, so an app that was opened does not read as unused.
  struct Case {
    double seconds;
    const char* full;
  } cases[] = {{0.4, "1 second"}, {45, "45 seconds"}, {3590, "1 hour"}, {85000, "1 day"}, {600, "10 minutes"}};
  for (const auto& c : cases) {
    auto timeline = LVMConcreteClassSummaryAppTimelineViewModel::initWithBaseDateRangeAppActivitiesClassMember(
        std::make_shared<MXKDateRange>(classStart, classStart.dateByAddingTimeInterval(90000)),
        {use("org.example.Atlas", 0, c.seconds)}, sam);
    EXPECT_EQ(timeline->longSubtitle(), c.full) << c.seconds;
    EXPECT_GE(timeline->totalUsageTime(), 1.0);
  }
  auto timeline = LVMConcreteClassSummaryAppTimelineViewModel::initWithBaseDateRangeAppActivitiesClassMember(
      std::make_shared<MXKDateRange>(classStart, classStart.dateByAddingTimeInterval(3600)),
      {use("org.example.Atlas", 0, 600), use("org.example.Atlas", 300, 600)}, sam);
  EXPECT_EQ(timeline->longSubtitle(), "20 minutes") << "overlaps are summed as they are";
  auto font = std::make_shared<TenPointFont>();
  const std::string full = timeline->longSubtitle(), brief = timeline->briefSubtitle();
  const std::string shortText = timeline->shortSubtitle();
  // A text exactly as wide as the limit still fits. The next limit is just the short text's width,
  // so the full text drops out and the short one is taken.
  EXPECT_EQ(timeline->subtitleThatFitsInWidthWithFont(10.0 * full.size(), font), full);
  EXPECT_EQ(timeline->subtitleThatFitsInWidthWithFont(10.0 * shortText.size(), font), shortText);
  EXPECT_EQ(timeline->subtitleThatFitsInWidthWithFont(1, font), brief) << "the brief text even when too wide";

  // The bars: the class's span and one bar per activity, unclipped.
  EXPECT_TRUE(timeline->baseRange()->isEqual(*LVMRange::baseRangeWithLocationLength(
      classStart.timeIntervalSince1970(), 3600 + std::pow(2.0, -52))));
  ASSERT_EQ(timeline->filledInRanges().size(), 2u);
  // The second bar starts at 300 seconds although the first runs to 600: overlapping activities
  // keep a bar each.
  EXPECT_EQ(timeline->filledInRanges()[1]->location(), classStart.timeIntervalSince1970() + 300);
  EXPECT_TRUE(LVMColorsAreEqual(timeline->filledInRanges()[0]->color(), LVMRange::defaultRangeColor()));

  // Ranges a rounding error apart are equal.
  EXPECT_TRUE(LVMRange(1000, 5, LVMRange::defaultRangeColor()).isEqual(LVMRange(1000 + 1e-17, 5, LVMRange::defaultRangeColor())));
  EXPECT_FALSE(LVMRange(1000, 5, LVMRange::defaultRangeColor()).isEqual(LVMRange(1001, 5, LVMRange::defaultRangeColor())));
  EXPECT_EQ(LVMRange().length(), 0.0);

  // Pictures: asked for at creation; the same or a zero size asks for none.
  EXPECT_EQ(timeline->pictureRequestCount(), 1u);
  // 36 by 36 counts as unchanged, so it is the size the timeline started with and already asked a
  // picture for. Only the change to 72 by 72 raises the count to 2.
  timeline->setImageSize({36, 36});
  timeline->setImageSize({0, 0});
  EXPECT_EQ(timeline->pictureRequestCount(), 1u);
  timeline->setImageSize({72, 72});
  EXPECT_EQ(timeline->pictureRequestCount(), 2u);
  ASSERT_TRUE(waitFor([&] { return timeline->image() != nullptr; }));
}

// Attendance counts students, but the list has a row per device: Sam's two devices and Ali's one
// give 2 joined and 3 rows.
TEST_F(LVMClassSummaryTest, StudentRowsTellAttendanceAndListTheirAppsByTimeThenName) {
  auto sam = member("s1", "Sam"), ali = member("s2", "Ali");
  const auto samB = pairOf("s1", "b-device"), samA = pairOf("s1", "a-device"), aliTablet = pairOf("s2", "tablet");
  auto summaryActivity = activity(
      24, {{samB, {use("org.example.zoo", 0, 30), use("org.example.Zoo", 100, 30), use("org.example.atlas", 200, 90)}},
           {samA, {use("com.vorel.homedeck", 0, 30)}},
           {aliTablet, {use("org.example.atlas", 0, 10)}}});
  LVMConcreteClassSummaryStudentsViewModel section(summaryActivity, lookup({sam, ali}), 2);
  EXPECT_EQ(section.subtitle(), "2 of 24 students joined") << "a student on two devices counts once";
  ASSERT_EQ(section.studentViewModels().size(), 3u);
  // Ali before Sam; Sam's two devices by device identifier.
  EXPECT_EQ(section.studentViewModels()[0]->classMember(), ali);
  EXPECT_EQ(section.studentViewModels()[1]->studentDevicePairIdentifier()->deviceIdentifier(), "a-device");
  // The home screen is left out of the count, yet the row stays, because the device did join. Its
  // empty timeline list matches the count of 0.
  const auto& homeScreenOnly = section.studentViewModels()[1];
  EXPECT_EQ(homeScreenOnly->appCount(), 0u);
  EXPECT_EQ(homeScreenOnly->subtitle(), "0 apps");
  EXPECT_TRUE(timelinesOf(*homeScreenOnly).empty());

  // On this device atlas has 90 seconds and the two others 30 each, so only those two are ordered
  // by name. "Zoo" comes before "zoo" because 'Z' has the lower character code. App rows use a
  // localized comparison instead, so the two orders should not be merged into one.
  const auto& samRow = section.studentViewModels()[2];
  auto timelines = timelinesOf(*samRow);
  ASSERT_EQ(timelines.size(), 3u);
  std::vector<std::string> titles;
  // In a student's row the timelines are titled by app; in an app's row they are titled by
  // student.
  for (const auto& timeline : timelines) titles.push_back(timeline->title().value_or(""));
  // Longest first; equal times by plain comparison, upper case first.
  EXPECT_EQ(titles, (std::vector<std::string>{"org.example.atlas", "org.example.Zoo", "org.example.zoo"}));
  EXPECT_EQ(samRow->subtitle(), "3 apps");
  EXPECT_EQ(timelinesOf(*samRow), timelines);

  // Its picture: none while the size is zero; the same size asks once.
  EXPECT_EQ(samRow->pictureRequestCount(), 0u);
  samRow->setImageSize({40, 40});
  samRow->setImageSize({40, 40});
  EXPECT_EQ(samRow->pictureRequestCount(), 1u);
  ASSERT_TRUE(waitFor([&] { return samRow->studentImage() != nullptr; }));

  // Both pairs have no activities at all. Joining alone is enough to count, and 2 of 2 gives the
  // text for everyone.
  LVMConcreteClassSummaryStudentsViewModel everyone(activity(2, {{samB, {}}, {aliTablet, {}}}), lookup({sam, ali}), 2);
  EXPECT_EQ(everyone.subtitle(), "All students joined");
}

TEST_F(LVMClassSummaryTest, TheItemsSharedSectionFollowsTheInboxWhileTheSummaryIsShown) {
  auto ali = member("s2", "Ali");
  const auto links = twoLinksOfAli();
  const auto& a = links.first;
  const auto& b = links.second;
  // Shared before the inbox is made, so the section's first value already counts two items and
  // later changes start from there.
  ali->setSharedLinks(std::vector{a, b});
  auto inbox = inboxOf({ali});
  auto delegate = std::make_shared<RecordingSummaryDelegate>();
  auto summary = std::make_shared<LVMConcreteClassSummaryViewModel>(activity(2, {}), lookup({ali}), inbox);
  summary->setDelegate(delegate);
  auto section = summary->sharedLinksViewModel();
  // An activity without any pairs leaves the other two sections empty, so the summary has content
  // through the inbox alone.
  EXPECT_TRUE(summary->hasContent()) << "students only shared items";
  EXPECT_FALSE(summary->appsViewModel()->hasContent());
  EXPECT_FALSE(summary->studentsViewModel()->hasContent());
  EXPECT_EQ(section->title(), "Items Shared");
  EXPECT_EQ(section->subtitle(), "2 items");
  EXPECT_TRUE(section->hasUnreadSharedLinks());
  std::size_t subtitleChanges = 0;
  // Notices sent ahead of a change are left out, so one change of the subtitle adds exactly one.
  auto watch = section->addObserver("subtitle", 0, [&](const PFKeyValueChange& change) { subtitleChanges += !change.isPrior; });

  ali->setSharedLinks(std::vector{a});
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_EQ(section->subtitle(), "1 item");
  EXPECT_EQ(subtitleChanges, 1u);
  EXPECT_TRUE(section->hasContent());
  // No list at all counts as nothing shared: the section empties, and with nothing unread left the
  // alert is gone too.
  ali->setSharedLinks(std::nullopt);
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  EXPECT_FALSE(section->hasContent());
  EXPECT_EQ(section->subtitle(), "0 items");
  EXPECT_EQ(summary->summaryWillEndAlertViewModelWithConfirmationCompletion(nullptr), nullptr);

  // A summary whose delegate has gone: confirming only calls the completion.
  ali->setSharedLinks(std::vector{a});
  EXPECT_TRUE(PFRunMainLoopUntilIdle());
  // Optional, so that a completion that was not called can be told from one called with false.
  std::optional<bool> confirmed;
  auto alert = summary->summaryWillEndAlertViewModelWithConfirmationCompletion([&](bool value) { confirmed = value; });
  ASSERT_NE(alert, nullptr);
  // Drops the test's only reference. The summary must not keep its delegate alive, and confirming
  // afterwards has to work without one.
  delegate.reset();
  alert->userDidConfirmAction();
  EXPECT_EQ(confirmed, true);
  EXPECT_EQ(LVMClassSummaryStrings::clickOnAppSummary(), "Click on an app to see which students opened it during class.");
}

// The summary's live values bound as its views bind to them: the items-shared
// section follows the inbox, a student row and an app timeline their picture;
// each answers by key and is told once per change, only when it differs.
TEST_F(LVMClassSummaryTest, TheSummarysKeysAnswerAndFollowTheInboxAndThePictures) {
  auto ali = member("s2", "Ali");
  const auto links = twoLinksOfAli();
  const auto& a = links.first;
  const auto& b = links.second;
  auto inbox = inboxOf({ali});
  const auto aliTablet = pairOf("s2", "tablet");
  auto summary = std::make_shared<LVMConcreteClassSummaryViewModel>(
      activity(2, {{aliTablet, {use("org.example.atlas", 0, 10)}}}), lookup({ali}), inbox);
  auto section = summary->sharedLinksViewModel();
  // Changes what Ali shares and lets the main loop go idle, so the inbox and the section have
  // caught up before the step's notices are compared.
  auto shares = [&](std::optional<std::vector<MXKSharedLinkRef>> links) {
    ali->setSharedLinks(std::move(links));
    ASSERT_TRUE(PFRunMainLoopUntilIdle());
  };

  using Section = LVMConcreteClassSummarySharedLinksViewModel;
  // Each check gets the object, its declared keys, the value expected for each key, and steps that
  // name the keys due to be told. Going from no items to one changes the text and hasContent; from
  // one to two only the text changes. Sending the same two again tells nothing, and taking both
  // back changes both keys again.
  const auto sectionFigures = lvmCheckObservableKeys({
      "LVMConcreteClassSummarySharedLinksViewModel",
      [&]() -> PFObservable& { return *section; },
      Section::observableKeys(),
      {
          {"subtitle", [&] { return PFValue(section->subtitle()); }},
          {"hasContent", [&] { return PFValue(section->hasContent()); }},
          {"title", [&] { return PFValue(section->title()); }},
          {"descriptiveText", [&] { return PFValue(section->descriptiveText()); }},
          {"displayOrder", [&] { return lvm_observableValue(section->displayOrder()); }},
      },
      {
          {"a student shares an item", {}, [&] { shares(std::vector{a}); }, {"subtitle", "hasContent"}},
          {"the student shares another", {}, [&] { shares(std::vector{a, b}); }, {"subtitle"}},
          {"the same two come again", {}, [&] { shares(std::vector{a, b}); }, {}},
          {"the student takes both back", {}, [&] { shares(std::nullopt); }, {"subtitle", "hasContent"}},
      },
  });

  // Ali's tablet is the only pair in the activity, so there is exactly one row to take.
  const auto row = summary->studentsViewModel()->studentViewModels().at(0);
  using Row = LVMConcreteClassSummaryStudentViewModel;
  const auto rowFigures = lvmCheckObservableKeys({
      "LVMConcreteClassSummaryStudentViewModel",
      [&]() -> PFObservable& { return *row; },
      Row::observableKeys(),
      {
          {"studentImage", [&] { return lvm_observableValue(row->studentImage()); }},
          {"imageSize", [&] { return PFValue::array({row->imageSize().width, row->imageSize().height}); }},
          {"classMember", [&] { return lvm_observableValue(row->classMember()); }},
          {"appCount", [&] { return lvm_observableValue(row->appCount()); }},
          {"subtitle", [&] { return PFValue(row->subtitle()); }},
      },
      {
          {"the view lays the row out", {},
           [&] {
             // The picture arrives some time after the size is set. Waiting inside the step makes
             // both changes fall within it; otherwise studentImage could be told after the
             // comparison.
             row->setImageSize({40, 40});
             ASSERT_TRUE(settle([&] { return row->studentImage() != nullptr; }));
           },
           {"imageSize", "studentImage"}},
          {"the view lays it out at the same size", {}, [&] { row->setImageSize({40, 40}); }, {}},
      },
  });
  EXPECT_EQ(row->valueForKey("studentImage"), lvm_observableValue(row->studentImage())) << "the picture, not a flag";

  auto timeline = LVMConcreteClassSummaryAppTimelineViewModel::initWithBaseDateRangeAppActivitiesClassMember(
      std::make_shared<MXKDateRange>(classStart, classStart.dateByAddingTimeInterval(3600)),
      MXKActivitySet{use("org.example.atlas", 0, 10)}, ali);
  // The picture asked for at creation has to arrive first. If it came during the step below, its
  // notice would be mixed up with that of the bigger picture.
  ASSERT_TRUE(settle([&] { return timeline->image() != nullptr; }));
  using Timeline = LVMConcreteClassSummaryAppTimelineViewModel;
  const auto timelineFigures = lvmCheckObservableKeys({
      "LVMConcreteClassSummaryAppTimelineViewModel",
      [&]() -> PFObservable& { return *timeline; },
      Timeline::observableKeys(),
      {
          {"image", [&] { return lvm_observableValue(timeline->image()); }},
          {"classMember", [&] { return lvm_observableValue(timeline->classMember()); }},
          {"title", [&] { return lvm_observableValue(timeline->title()); }},
      },
      {
          {"the view asks for a bigger picture", {},
           [&] {
             // The old picture is already there, so a check for any picture would pass at once.
             // Waiting for a different object shows that the new one has arrived.
             const auto before = timeline->image();
             timeline->setImageSize({80, 80});
             ASSERT_TRUE(settle([&] { return timeline->image() != before; }));
           },
           {"image"}},
      },
  });
  // Writes the number of keys checked across the three classes into the test's report, so a change
  // in coverage can be seen there.
  RecordProperty("observableKeys",
                 static_cast<int>(sectionFigures.keys + rowFigures.keys + timelineFigures.keys));
}
