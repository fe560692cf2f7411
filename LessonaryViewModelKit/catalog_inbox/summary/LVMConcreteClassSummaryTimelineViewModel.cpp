/*
 * Turns a set of app activities within a class's date range into what a timeline row shows: ranges
 * to draw, total use, a title and a picture. The base class does the time arithmetic and keeps the
 * sorted ranges and the total after the first request. One subclass is titled with a student's
 * name and asks for that student's avatar, dropping answers for a size no longer wanted. The other
 * is titled with an app's name and makes its icon from the application record when first asked.
 */
#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryTimelineViewModel.h"

#include <algorithm>

#include "LessonaryViewModelKit/catalog_inbox/support/LVMClassMemberAvatar.h"
#include "MentorixKit/apps_sharing/MXKApplication.h"
#include "MentorixKit/classsession/MXKAppActivity.h"
#include "MentorixKit/client/MXKClassMember.h"
#include "MentorixKit/core/graphics/MXKImages.h"
#include "MentorixKit/core/primitives/MXKFont.h"
#include "MentorixKit/core/values/MXKDateComponentsFormatterAdditions.h"
#include "platform/foundation/PFAssert.h"

namespace {
// The size at which a student's picture is first asked for, before any call to setImageSize().
constexpr PFSize kAppTimelinePictureSize{36, 36};

double summaryUnixTime(PFDate date) { return date.timeIntervalSince1970(); }

// Without a font nothing can be measured, so no text counts as fitting; a text exactly as wide as
// the space does fit.
bool summaryTextFits(const std::string& text, double width, const std::shared_ptr<MXKFont>& font) {
  return font && font->widthOfString(text) <= width;
}
}  // namespace

void lvm_requestClassSummaryPicture(const std::shared_ptr<MXKClassMember>& member, PFSize size,
                                    std::function<void(const std::shared_ptr<MXKImage>&)> apply) {
  // Without a member, apply is never called, so a caller must not wait for it.
  if (!member) return;
  lvm_requestClassMemberAvatar(member, size, std::move(apply));
}

// MARK: - Base

LVMConcreteClassSummaryTimelineViewModel::LVMConcreteClassSummaryTimelineViewModel(MXKDateRangeRef baseDateRange,
                                                                                   MXKActivitySet appActivities)
    : baseDateRange_(std::move(baseDateRange)), appActivities_(std::move(appActivities)) {
  PF_PARAMETER_ASSERT(baseDateRange_ != nullptr);
}

// The base ignores width and font and gives the full title, or an empty string if there is none;
// the student-name timeline overrides this to shorten the name.
std::string LVMConcreteClassSummaryTimelineViewModel::titleThatFitsInWidthWithFont(double, const std::shared_ptr<MXKFont>&) {
  return title().value_or("");
}

std::string LVMConcreteClassSummaryTimelineViewModel::subtitleThatFitsInWidthWithFont(double, const std::shared_ptr<MXKFont>&) {
  return subtitle().value_or("");
}

// Uses the same scale as filledInRanges(), seconds since 1970, so the two can be drawn against
// each other: a class starting at 1000 and lasting 3600 gives location 1000, length 3600.
LVMRangeRef LVMConcreteClassSummaryTimelineViewModel::baseRange() const {
  return LVMRange::baseRangeWithLocationLength(summaryUnixTime(baseDateRange_->startDate()), baseDateRange_->length());
}

const std::vector<LVMRangeRef>& LVMConcreteClassSummaryTimelineViewModel::filledInRanges() {
  // An empty result is kept too, because the test is whether the optional is set, not whether it
  // holds ranges.
  if (!filledInRanges_) {
    std::vector<LVMRangeRef> ranges;
    for (const auto& activity : appActivities_)
      if (activity)
        ranges.push_back(
            LVMRange::rangeWithLocationLength(summaryUnixTime(activity->dateRange()->startDate()), activity->dateRange()->length()));
    // In time order, so a screen draws them the same way each time.
    std::sort(ranges.begin(), ranges.end(), [](const LVMRangeRef& a, const LVMRangeRef& b) {
      // Ranges with the same start go shorter first: (100, 30), (50, 10), (100, 20) become (50,
      // 10), (100, 20), (100, 30). Overlapping ranges are not merged.
      return a->location() != b->location() ? a->location() < b->location() : a->length() < b->length();
    });
    filledInRanges_ = std::move(ranges);
  }
  return *filledInRanges_;
}

std::shared_ptr<LVMConcreteClassSummaryTimelineViewModel> LVMConcreteClassSummaryTimelineViewModel::copy() const {
  return std::make_shared<LVMConcreteClassSummaryTimelineViewModel>(baseDateRange_, appActivities_);
}

double LVMConcreteClassSummaryTimelineViewModel::totalUsageTimeOfActivities() {
  if (!totalUsageTime_) {
    double total = 0;
    for (const auto& activity : appActivities_)
      if (activity) total += activity->dateRange()->length();
    // At least one second, so the usage text is never made from zero: no activities give 1, while
    // activities of 90 and 30 seconds give 120. Overlapping activities are added in full.
    totalUsageTime_ = std::max(total, 1.0);
  }
  return *totalUsageTime_;
}

// The number is cast unchecked, so callers must pass a valid value of
// PFDateComponentsFormatterUnitsStyle.
std::string LVMConcreteClassSummaryTimelineViewModel::usageTextWithStyle(int style) {
  return mxk_activityTimeStringFromTimeIntervalStyle(totalUsageTimeOfActivities(),
                                                     static_cast<PFDateComponentsFormatterUnitsStyle>(style));
}

std::string LVMConcreteClassSummaryTimelineViewModel::usageSubtitleThatFitsInWidthWithFont(
    double width, const std::shared_ptr<MXKFont>& font) {
  std::string text = usageTextWithStyle(3);
  if (summaryTextFits(text, width, font)) return text;
  text = usageTextWithStyle(2);
  if (summaryTextFits(text, width, font)) return text;
  // The last resort is returned unmeasured, so it may be wider than the space; with a null font
  // this is the text returned.
  return usageTextWithStyle(5);
}

// MARK: - One student's use of one app

std::shared_ptr<LVMConcreteClassSummaryAppTimelineViewModel>
LVMConcreteClassSummaryAppTimelineViewModel::initWithBaseDateRangeAppActivitiesClassMember(
    MXKDateRangeRef baseDateRange, MXKActivitySet appActivities, std::shared_ptr<MXKClassMember> classMember) {
  auto timeline = std::make_shared<LVMConcreteClassSummaryAppTimelineViewModel>(
      std::move(baseDateRange), std::move(appActivities), std::move(classMember));
  // Asked for here and not in the constructor, because requestPicture() needs a weak pointer to an
  // object that already has a shared owner.
  timeline->requestPicture();
  return timeline;
}

LVMConcreteClassSummaryAppTimelineViewModel::LVMConcreteClassSummaryAppTimelineViewModel(
    MXKDateRangeRef baseDateRange, MXKActivitySet appActivities, std::shared_ptr<MXKClassMember> classMember)
    : LVMConcreteClassSummaryTimelineViewModel(std::move(baseDateRange), std::move(appActivities)),
      classMember_(std::move(classMember)) {
  imageSize_ = kAppTimelinePictureSize;
}

// Without a member there is no title, which titleThatFitsInWidthWithFont() turns into an empty
// string.
std::optional<std::string> LVMConcreteClassSummaryAppTimelineViewModel::title() const {
  return classMember_ ? classMember_->fullName() : std::nullopt;
}

std::string LVMConcreteClassSummaryAppTimelineViewModel::titleThatFitsInWidthWithFont(double width,
                                                                                     const std::shared_ptr<MXKFont>& font) {
  return classMember_ ? classMember_->nameThatFitsInWidthWithFont(width, font) : "";
}

void LVMConcreteClassSummaryAppTimelineViewModel::setImage(std::shared_ptr<MXKImage> image) {
  // Compares pointers, not pixels: an equal picture in another object is still announced.
  if (image == image_) return;
  setValueAnnouncing("image", image_, std::move(image));
}

void LVMConcreteClassSummaryAppTimelineViewModel::setImageSize(PFSize size) {
  // A size of 0x0 is ignored and the former one stays. A size such as 0x40 is stored, but
  // requestPicture() then asks for nothing, and a picture still on its way for the old size is
  // dropped.
  if (size == imageSize_ || (size.width == 0 && size.height == 0)) return;
  imageSize_ = size;
  requestPicture();
}

void LVMConcreteClassSummaryAppTimelineViewModel::requestPicture() {
  if (!classMember_ || imageSize_.width <= 0 || imageSize_.height <= 0) return;
  ++pictureRequests_;
  std::weak_ptr<LVMConcreteClassSummaryTimelineViewModel> weak = weakAs<LVMConcreteClassSummaryTimelineViewModel>();
  // A copy for the handler, which compares the size asked for with the one wanted when the picture
  // arrives.
  const PFSize size = imageSize_;
  lvm_requestClassSummaryPicture(classMember_, size, [weak, size](const std::shared_ptr<MXKImage>& image) {
    // The cast back from the base type holds because the weak pointer was taken from this very
    // object; if the object is gone, the result is null and the picture is ignored.
    auto self = std::static_pointer_cast<LVMConcreteClassSummaryAppTimelineViewModel>(weak.lock());
    // A picture of a size asked for before is no longer wanted.
    if (self && self->imageSize_ == size) self->setImage(image);
  });
}

std::shared_ptr<LVMConcreteClassSummaryTimelineViewModel> LVMConcreteClassSummaryAppTimelineViewModel::copy() const {
  // The copy asks for its own picture at the starting size; the present picture and a changed size
  // are not carried over.
  return initWithBaseDateRangeAppActivitiesClassMember(baseDateRange_, appActivities_, classMember_);
}

const LVMObservableKeyTable& LVMConcreteClassSummaryAppTimelineViewModel::observableKeys() {
  using Timeline = LVMConcreteClassSummaryAppTimelineViewModel;
  static const LVMObservableKeyTable table =
      LVMObservableKeyList<Timeline>()
          .key("image", [](const Timeline& timeline) { return timeline.image_; })
          // One student's use of one app in the ended class: it stays.
          .key("classMember", &Timeline::classMember)
          .key("title", &Timeline::title)
          .done("LVMConcreteClassSummaryAppTimelineViewModel");
  return table;
}

PFValue LVMConcreteClassSummaryAppTimelineViewModel::valueForKey(std::string_view key) const {
  if (auto value = keys_.valueForKey(key)) return *value;
  return PFObservable::valueForKey(key);
}

std::set<std::string> LVMConcreteClassSummaryAppTimelineViewModel::keyPathsForValuesAffectingKey(
    std::string_view key) const {
  keys_.keyWillBeObserved(key);
  return {};
}

// MARK: - One app a student used

LVMConcreteClassSummaryStudentTimelineViewModel::LVMConcreteClassSummaryStudentTimelineViewModel(
    MXKApplicationDescriptorRef appDescriptor, std::shared_ptr<MXKApplication> application, MXKActivitySet appActivities,
    MXKDateRangeRef classSessionDateRange)
    : LVMConcreteClassSummaryTimelineViewModel(std::move(classSessionDateRange), std::move(appActivities)),
      appDescriptor_(std::move(appDescriptor)),
      application_(std::move(application)) {}

// The bundle identifier stands in only when there is no application record; a record's name is
// used as it is.
std::optional<std::string> LVMConcreteClassSummaryStudentTimelineViewModel::title() const {
  if (application_) return application_->name();
  return appDescriptor_ ? std::optional<std::string>(appDescriptor_->bundleIdentifier()) : std::nullopt;
}

std::shared_ptr<MXKImage> LVMConcreteClassSummaryStudentTimelineViewModel::image() {
  if (!iconMade_) {
    // Set before the icon is looked for, so a missing icon is remembered as well and not tried
    // again at each read.
    iconMade_ = true;
    if (application_ && application_->icon()) icon_ = MXKImages::imageWithCGImage(application_->icon());
  }
  return icon_;
}

// Without an application record there is no border.
bool LVMConcreteClassSummaryStudentTimelineViewModel::isBordered() const {
  return application_ && application_->iconRequiresBorder();
}

std::shared_ptr<LVMConcreteClassSummaryTimelineViewModel> LVMConcreteClassSummaryStudentTimelineViewModel::copy() const {
  // Returns this same object, not a new one, so the kept ranges, total and icon are shared; the
  // cast removes the const that comes from the const method.
  return std::const_pointer_cast<LVMConcreteClassSummaryTimelineViewModel>(
      sharedAs<LVMConcreteClassSummaryTimelineViewModel>());
}
