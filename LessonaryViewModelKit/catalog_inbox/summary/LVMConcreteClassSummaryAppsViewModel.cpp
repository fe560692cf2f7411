/*
 * Groups the apps seen in a class into rows and works out who used each. The section's constructor
 * filters the descriptors, looks up their application records, merges records of the same app and
 * sorts the rows. A row scans the attended student-device pairs once, on first need, and keeps the
 * result; its user count, subtitle and timelines all build on that scan. Section and rows share
 * one class-session activity, and later changes to it do not alter what a row has already worked
 * out.
 */
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryAppsViewModel.h"

#include <algorithm>
#include <tuple>

#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFStringServices.h"

LVM_LOCALIZED_TABLE("Localizable",
                    {{"App Usage", "App Usage"},
                     {"All Students", "All Students"},
                     {"Click on an app to see which students opened it during class.",
                      "Click on an app to see which students opened it during class."}});
// The count selects the form: 1 gives "1 app", 3 gives "3 apps".
LVM_LOCALIZED_PLURALS("Localizable", {{"%lu apps", {{"one", "%lu app"}, {"other", "%lu apps"}}},
                                      {"%lu Students", {{"one", "%lu Student"}, {"other", "%lu Students"}}}});

std::size_t lvm_enrolledStudentCount(const MXKClassSessionActivity& activity) {
  const auto& identifiers = activity.course()->studentIdentifiers();
  if (!identifiers) return 0;
  // The set drops repeats: a, b, a counts as 2. That makes the number comparable with a row's user
  // count, which is also of distinct students.
  return std::set<std::string>(identifiers->begin(), identifiers->end()).size();
}

MXKApplicationDescriptorSet lvm_summaryAppDescriptors(const MXKApplicationDescriptorSet& descriptors) {
  const auto& ignored = MXKClassSummaryIgnoredAppDescriptors();
  MXKApplicationDescriptorSet shown;
  for (const auto& descriptor : descriptors)
    if (descriptor && !ignored.count(descriptor)) shown.insert(descriptor);
  return shown;
}

std::shared_ptr<MXKClassMember> lvm_summaryClassMemberOfPair(MXKClassMemberLookupTable* table,
                                                             const MXKStudentDevicePairIdentifier& pair) {
  // Only the student part of the pair is used, so two devices of one student give the same member.
  return table ? table->classMemberForStudentIdentifier(pair.studentIdentifier()) : nullptr;
}

// MARK: - App row

LVMConcreteClassSummaryAppViewModel::LVMConcreteClassSummaryAppViewModel(
    MXKApplicationDescriptorSet descriptors, std::shared_ptr<MXKApplication> application,
    std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
    std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable)
    : descriptors_(std::move(descriptors)),
      application_(std::move(application)),
      classSessionActivity_(std::move(classSessionActivity)),
      classMemberLookupTable_(std::move(classMemberLookupTable)) {
  // The methods dereference the application and the activity without a check. The member table may
  // be null; timelines are then made without a member.
  PF_PARAMETER_ASSERT(application_ != nullptr);
  PF_PARAMETER_ASSERT(classSessionActivity_ != nullptr);
}

std::shared_ptr<MXKImage> LVMConcreteClassSummaryAppViewModel::appIcon() {
  if (!iconMade_) {
    // The flag is kept apart from the image so that an application without an icon is asked only
    // once; null is then the lasting answer.
    iconMade_ = true;
    if (auto bitmap = application_->icon()) icon_ = MXKImages::imageWithCGImage(bitmap);
  }
  return icon_;
}

bool LVMConcreteClassSummaryAppViewModel::appIconRequiresBorder() const { return application_->iconRequiresBorder(); }
std::string LVMConcreteClassSummaryAppViewModel::appName() const { return application_->name(); }

const MXKStudentDevicePairIdentifierSet& LVMConcreteClassSummaryAppViewModel::studentDevicePairIdentifiers() {
  if (!pairs_) {
    MXKStudentDevicePairIdentifierSet pairs;
    std::set<std::string> students;
    for (const auto& pair : classSessionActivity_->attendedPairIdentifiers()) {
      auto timeline = classSessionActivity_->appTimelineForPairIdentifier(pair);
      if (!timeline) continue;
      const auto& used = timeline->appDescriptors();
      // A row can stand for several descriptors; use of any one of them counts as use of the app.
      const bool usedApp = std::any_of(descriptors_.begin(), descriptors_.end(),
                                       [&](const MXKApplicationDescriptorRef& d) { return used.count(d) > 0; });
      if (!usedApp) continue;
      pairs.insert(pair);
      // One student with two devices gives two pairs but one user.
      students.insert(pair->studentIdentifier());
    }
    // Count and pairs are set in the same pass, so userCount_ is valid only once pairs_ is filled.
    userCount_ = students.size();
    pairs_ = std::move(pairs);
  }
  return *pairs_;
}

std::uint64_t LVMConcreteClassSummaryAppViewModel::userCount() {
  studentDevicePairIdentifiers();
  return userCount_;
}

std::string LVMConcreteClassSummaryAppViewModel::subtitle() {
  const std::uint64_t users = userCount();
  // With 20 students enrolled, 20 users read "All Students" and 19 read "19 Students".
  if (users == lvm_enrolledStudentCount(*classSessionActivity_))
    return LVMLocalizedString("All Students", "Description of an app that was used by all students in the class");
  return LVMLocalizedStringsDictBridge("%lu Students", {static_cast<unsigned long>(users)});
}

void LVMConcreteClassSummaryAppViewModel::timelinesWithCompletion(LVMClassSummaryTimelinesCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  // The maker can capture a bare this because deliver() calls it before returning, if at all, and
  // does not keep it.
  timelines_.deliver(std::move(completion), [this] { return makeTimelines(); });
}

std::vector<LVMClassSummaryTimelineViewModelRef> LVMConcreteClassSummaryAppViewModel::makeTimelines() {
  std::vector<std::shared_ptr<LVMConcreteClassSummaryAppTimelineViewModel>> timelines;
  for (const auto& pair : studentDevicePairIdentifiers()) {
    auto timeline = classSessionActivity_->appTimelineForPairIdentifier(pair);
    if (!timeline) continue;
    MXKActivitySet activities;
    for (const auto& descriptor : descriptors_) {
      // The set joins the activities of all the row's descriptors, so the same activity found
      // under two of them enters once.
      const auto& ofApp = timeline->activitiesForAppWithDescriptor(descriptor);
      activities.insert(ofApp.begin(), ofApp.end());
    }
    auto member = lvm_summaryClassMemberOfPair(classMemberLookupTable_.get(), *pair);
    timelines.push_back(LVMConcreteClassSummaryAppTimelineViewModel::initWithBaseDateRangeAppActivitiesClassMember(
        classSessionActivity_->dateRange(), std::move(activities), std::move(member)));
  }
  // Longest total use first; equal times keep the order of the pair set.
  std::stable_sort(timelines.begin(), timelines.end(),
                   [](const auto& a, const auto& b) { return a->totalUsageTime() > b->totalUsageTime(); });
  return {timelines.begin(), timelines.end()};
}

// MARK: - Section

LVMConcreteClassSummaryAppsViewModel::LVMConcreteClassSummaryAppsViewModel(
    std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
    std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable, std::uint64_t displayOrder)
    : classSessionActivity_(std::move(classSessionActivity)),
      classMemberLookupTable_(std::move(classMemberLookupTable)),
      displayOrder_(displayOrder) {
  PF_PARAMETER_ASSERT(classSessionActivity_ != nullptr);
  appUsageMetrics_ = std::make_shared<MXKAppUsageMetrics>(classSessionActivity_);
  appDescriptorsUsed_ = lvm_summaryAppDescriptors(appUsageMetrics_->allAppDescriptors());
  // With no apps left the rows stay empty and the application cache is not asked.
  if (appDescriptorsUsed_.empty()) return;

  const std::vector<MXKApplicationDescriptorRef> lookedUp(appDescriptorsUsed_.begin(), appDescriptorsUsed_.end());
  const auto records = MXKInstalledApplicationCache::sharedCache()->applicationsWithDescriptorsInsertPlaceholderOnCacheMiss(
      lookedUp, true);
  // Records of the same app (bundle identifier, name, platform) make one row.
  using AppKey = std::tuple<std::string, std::string, std::uint64_t>;
  // Two descriptors whose records agree on all three parts, say with platform 1, give one row
  // holding both; the same bundle identifier and name on platform 2 give a second row.
  std::map<AppKey, std::pair<std::shared_ptr<MXKApplication>, MXKApplicationDescriptorSet>> groups;
  for (const auto& [descriptor, record] : records) {
    if (!record) continue;
    auto& group = groups[AppKey(record->bundleIdentifier(), record->name(), record->platform())];
    // The first record met for a key supplies the row's icon and name; later ones add only their
    // descriptor.
    if (!group.first) group.first = record;
    group.second.insert(descriptor);
  }
  for (auto& [key, group] : groups)
    appViewModels_.push_back(std::make_shared<LVMConcreteClassSummaryAppViewModel>(
        std::move(group.second), group.first, classSessionActivity_, classMemberLookupTable_));
  // A row with 5 users comes before one with 3; equal counts go by localized name, then by
  // platform number, so 1 stands before 2. Comparing calls userCount(), which runs the pair scan
  // of each row compared.
  std::stable_sort(appViewModels_.begin(), appViewModels_.end(), [](const auto& a, const auto& b) {
    if (a->userCount() != b->userCount()) return a->userCount() > b->userCount();
    const PFComparisonResult byName = PFLocalizedStandardCompare(a->appName(), b->appName());
    if (byName != PFComparisonResult::Same) return byName == PFComparisonResult::Ascending;
    return a->application()->platform() < b->application()->platform();
  });
}

std::string LVMConcreteClassSummaryAppsViewModel::title() const {
  return LVMLocalizedString("App Usage", "Title of App Usage class summary section");
}

std::string LVMConcreteClassSummaryAppsViewModel::subtitle() const {
  // Rows are counted, not descriptors: two descriptors merged into a single row read "1 app".
  return LVMLocalizedStringsDictBridge("%lu apps", {static_cast<unsigned long>(appViewModels_.size())});
}

std::string LVMConcreteClassSummaryAppsViewModel::descriptiveText() const {
  return LVMLocalizedString("Click on an app to see which students opened it during class.",
                            "Descriptive text of App Usage class summary section. Here 'class' refers to a learning "
                            "session.");
}

std::shared_ptr<PFObject> LVMConcreteClassSummaryAppsViewModel::copyObject() const {
  // The copy runs the whole constructor again on the shared activity and gets row objects of its
  // own, so no icons, pairs or timelines already made are carried over.
  return std::make_shared<LVMConcreteClassSummaryAppsViewModel>(classSessionActivity_, classMemberLookupTable_, displayOrder_);
}
