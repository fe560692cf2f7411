/*
 * Builds the students section from a finished class-session activity, with one row per attended
 * student and device pair. The section's constructor looks up each pair's class member, hands the
 * row its app timeline and the class's date range, and sorts the rows once. A row derives its app
 * count and subtitle from that timeline at each read, asks for a picture only when given a usable
 * size, and makes its per-app timelines on request. The section's subtitle counts distinct
 * students from the activity instead of counting rows, because one student may have joined on
 * several devices.
 */
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryStudentsViewModel.h"

#include <algorithm>
#include <set>

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryAppsViewModel.h"
#include "LessonaryViewModelKit/foundation/texts/LVMLocalizedString.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/apps_sharing/MXKInstalledApplicationCache.h"
#include "MentorixKit/classsession/MXKAppUsageMetrics.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/collections/MXKSortDescriptorAdditions.h"
#include "MentorixKit/core/primitives/MXKImage.h"
#include "platform/foundation/PFAssert.h"

LVM_LOCALIZED_TABLE("Localizable",
                    {{"Students", "Students"},
                     {"No students joined", "No students joined"},
                     {"All students joined", "All students joined"},
                     {"Click on a student to see which apps they opened during class.",
                      "Click on a student to see which apps they opened during class."}});
// One form is enough, since the noun goes with the enrolled number: 1 of 1 is worded as "All
// students joined" and never gets here.
LVM_LOCALIZED_PLURALS("Localizable", {{"%lu of %lu students joined", {{"other", "%lu of %lu students joined"}}}});

namespace {
// Compares by bytes, not by language rules, so "Z" comes before "a" and the result is the same in
// every locale.
PFComparisonResult compareSummaryStrings(const std::string& a, const std::string& b) {
  const int order = a.compare(b);
  return order < 0 ? PFComparisonResult::Ascending : order > 0 ? PFComparisonResult::Descending : PFComparisonResult::Same;
}
}  // namespace

// MARK: - Student row

LVMConcreteClassSummaryStudentViewModel::LVMConcreteClassSummaryStudentViewModel(
    MXKStudentDevicePairIdentifierRef studentDevicePairIdentifier, std::shared_ptr<MXKClassMember> classMember,
    MXKTimelineRef appTimeline, MXKDateRangeRef classSessionDateRange)
    : pair_(std::move(studentDevicePairIdentifier)),
      classMember_(std::move(classMember)),
      appTimeline_(std::move(appTimeline)),
      classSessionDateRange_(std::move(classSessionDateRange)) {
  PF_PARAMETER_ASSERT(pair_ != nullptr);
  PF_PARAMETER_ASSERT(classSessionDateRange_ != nullptr);
}

std::string LVMConcreteClassSummaryStudentViewModel::studentNameThatFitsInWidthWithFont(
    double width, const std::shared_ptr<MXKFont>& font) const {
  // A row without a member still exists, with an empty name.
  return classMember_ ? classMember_->nameThatFitsInWidthWithFont(width, font) : "";
}

// Worked out at each call. appCount(), subtitle() and makeTimelines() all go through here, so the
// number shown on the row equals the number of timelines made for it.
MXKApplicationDescriptorSet LVMConcreteClassSummaryStudentViewModel::appDescriptors() const {
  return appTimeline_ ? lvm_summaryAppDescriptors(appTimeline_->appDescriptors()) : MXKApplicationDescriptorSet();
}

std::string LVMConcreteClassSummaryStudentViewModel::subtitle() const {
  return LVMLocalizedStringsDictBridge("%lu apps", {static_cast<unsigned long>(appCount())});
}

void LVMConcreteClassSummaryStudentViewModel::setImageSize(PFSize size) {
  if (size == imageSize_) return;
  setValueAnnouncing("imageSize", imageSize_, size);
  // A size of zero is still stored and announced, but asks for nothing and leaves the present
  // picture in place.
  if (size.width <= 0 || size.height <= 0 || !classMember_) return;
  ++pictureRequests_;
  std::weak_ptr<LVMConcreteClassSummaryStudentViewModel> weak = weakAs<LVMConcreteClassSummaryStudentViewModel>();
  lvm_requestClassSummaryPicture(classMember_, size, [weak, size](const std::shared_ptr<MXKImage>& image) {
    auto self = weak.lock();
    // Drops a picture that arrives for an earlier size: if 40x40 and then 80x80 were asked for, a
    // late 40x40 answer no longer matches imageSize_. A picture that is already shown is not
    // announced again.
    if (!self || self->imageSize_ != size || self->studentImage_ == image) return;
    self->setValueAnnouncing("studentImage", self->studentImage_, image);
  });
}

// The identifiers break ties between members that sort alike, such as one student on two devices,
// and so give the rows a fixed order.
PFComparisonResult LVMConcreteClassSummaryStudentViewModel::compare(const LVMConcreteClassSummaryStudentViewModel& other) const {
  static const auto descriptors = mxk_classMemberSortDescriptors<std::shared_ptr<MXKClassMember>>();
  PFComparisonResult order = mxk_compareObjectToObjectUsingSortDescriptors(classMember_, other.classMember_, descriptors);
  if (order != PFComparisonResult::Same) return order;
  order = compareSummaryStrings(pair_->studentIdentifier(), other.pair_->studentIdentifier());
  if (order != PFComparisonResult::Same) return order;
  // A pair without a device identifier compares as an empty string and so comes before the same
  // student's pairs that have one.
  return compareSummaryStrings(pair_->deviceIdentifier().value_or(""), other.pair_->deviceIdentifier().value_or(""));
}

void LVMConcreteClassSummaryStudentViewModel::timelinesWithCompletion(LVMClassSummaryTimelinesCompletion completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  // Passes the maker along with the completion, so the timelines are built only if timelines_
  // calls it.
  timelines_.deliver(std::move(completion), [this] { return makeTimelines(); });
}

std::vector<LVMClassSummaryTimelineViewModelRef> LVMConcreteClassSummaryStudentViewModel::makeTimelines() {
  const auto descriptors = appDescriptors();
  const std::vector<MXKApplicationDescriptorRef> lookedUp(descriptors.begin(), descriptors.end());
  // Looks up all apps in one call instead of one call per app. An app without a record gets a null
  // application below, and its timeline then shows the bundle identifier as title.
  const auto records =
      MXKInstalledApplicationCache::sharedCache()->applicationsWithDescriptorsInsertPlaceholderOnCacheMiss(lookedUp, true);
  std::vector<std::shared_ptr<LVMConcreteClassSummaryStudentTimelineViewModel>> timelines;
  // appTimeline_ needs no null check in this loop: without a timeline, appDescriptors() is empty
  // and the body never runs.
  for (const auto& descriptor : descriptors) {
    auto record = records.find(descriptor);
    timelines.push_back(std::make_shared<LVMConcreteClassSummaryStudentTimelineViewModel>(
        descriptor, record == records.end() ? nullptr : record->second,
        appTimeline_->activitiesForAppWithDescriptor(descriptor), classSessionDateRange_));
  }
  // Longest use first, so 300 seconds comes before 120. Equal times go by title, with a missing
  // title counted as empty, and equal titles by descriptor.
  std::stable_sort(timelines.begin(), timelines.end(), [](const auto& a, const auto& b) {
    if (a->totalUsageTime() != b->totalUsageTime()) return a->totalUsageTime() > b->totalUsageTime();
    const std::string left = a->title().value_or(""), right = b->title().value_or("");
    if (left != right) return left < right;
    return a->appDescriptor()->compare(*b->appDescriptor()) < 0;
  });
  return {timelines.begin(), timelines.end()};
}

std::shared_ptr<PFObject> LVMConcreteClassSummaryStudentViewModel::copyObject() const {
  // The copy starts with no picture and a zero size, and asks for a picture only once it is given
  // a size of its own.
  return std::make_shared<LVMConcreteClassSummaryStudentViewModel>(pair_, classMember_, appTimeline_, classSessionDateRange_);
}

const LVMObservableKeyTable& LVMConcreteClassSummaryStudentViewModel::observableKeys() {
  using Row = LVMConcreteClassSummaryStudentViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Row>()
          .key("studentImage", &Row::studentImage)
          .key("imageSize",
               [](const Row& row) {
                 // The size is published as an array of two numbers, width first.
                 return PFValue::array({PFValue(row.imageSize().width), PFValue(row.imageSize().height)});
               })
          // Made from the ended class's activity: they stay.
          .key("classMember", &Row::classMember)
          .key("appCount", &Row::appCount)
          .key("subtitle", &Row::subtitle)
          .done("LVMConcreteClassSummaryStudentViewModel");
  return table;
}

PFValue LVMConcreteClassSummaryStudentViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassSummaryStudentViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// MARK: - Section

LVMConcreteClassSummaryStudentsViewModel::LVMConcreteClassSummaryStudentsViewModel(
    std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
    std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable, std::uint64_t displayOrder)
    : classSessionActivity_(std::move(classSessionActivity)),
      classMemberLookupTable_(std::move(classMemberLookupTable)),
      displayOrder_(displayOrder) {
  PF_PARAMETER_ASSERT(classSessionActivity_ != nullptr);
  for (const auto& pair : classSessionActivity_->attendedPairIdentifiers()) {
    // Null pairs are skipped here and in subtitle(), so rows and count rest on the same pairs.
    if (!pair) continue;
    // The lookup may find no member; the row is made all the same, so that the device still
    // appears.
    auto member = lvm_summaryClassMemberOfPair(classMemberLookupTable_.get(), *pair);
    studentViewModels_.push_back(std::make_shared<LVMConcreteClassSummaryStudentViewModel>(
        pair, std::move(member), classSessionActivity_->appTimelineForPairIdentifier(pair), classSessionActivity_->dateRange()));
  }
  // Rows tie only when both identifiers match, so an unstable sort is enough.
  std::sort(studentViewModels_.begin(), studentViewModels_.end(),
            [](const auto& a, const auto& b) { return a->compare(*b) == PFComparisonResult::Ascending; });
}

std::string LVMConcreteClassSummaryStudentsViewModel::title() const {
  return LVMLocalizedString("Students", "Title of Students class summary section");
}

std::string LVMConcreteClassSummaryStudentsViewModel::subtitle() const {
  // A set, so a student on two devices counts once: pairs s1/d1, s1/d2 and s2/d3 with 5 enrolled
  // give "2 of 5 students joined", though the section has three rows.
  std::set<std::string> joined;
  for (const auto& pair : classSessionActivity_->attendedPairIdentifiers())
    if (pair) joined.insert(pair->studentIdentifier());
  const std::size_t enrolled = lvm_enrolledStudentCount(*classSessionActivity_);
  // Has to come before the comparison with the enrolled number: with nobody enrolled and nobody
  // joined, 0 equals 0 and the text would say that all had joined.
  if (joined.empty()) return LVMLocalizedString("No students joined", "Status text displayed when no students attended the class");
  if (joined.size() != enrolled)
    return LVMLocalizedStringsDictBridge("%lu of %lu students joined", {static_cast<unsigned long>(joined.size()),
                                                                         static_cast<unsigned long>(enrolled)});
  return LVMLocalizedString("All students joined", "Status text displayed when all enrolled students attended the class");
}

std::string LVMConcreteClassSummaryStudentsViewModel::descriptiveText() const {
  return LVMLocalizedString("Click on a student to see which apps they opened during class.",
                            "Descriptive text of Students class summary section. Here 'class' refers to a learning "
                            "session.");
}

std::shared_ptr<PFObject> LVMConcreteClassSummaryStudentsViewModel::copyObject() const {
  // Runs the constructor again, so the copy has rows of its own, and picture sizes set on this
  // section's rows don't carry over.
  return std::make_shared<LVMConcreteClassSummaryStudentsViewModel>(classSessionActivity_, classMemberLookupTable_,
                                                                    displayOrder_);
}
