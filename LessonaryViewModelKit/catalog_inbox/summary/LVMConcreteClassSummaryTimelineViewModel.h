#pragma once
// The timelines of the class summary. The base holds the class's span and
// the activities; the app kind is one student's use of one app (the
// student's picture and name), the student kind one app a student used (the
// app's icon and name). Both tell the time spent, at least one second, in
// the largest unit it reaches, falling back to shorter texts when the long
// one does not fit. Main thread; "image" is observable.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMClassSummaryViewModels.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/classsession/MXKActivity.h"
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
#include "MentorixKit/core/values/MXKDateRange.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFObservable.h"

class MXKApplication;
class MXKClassMember;

class LVMConcreteClassSummaryTimelineViewModel : public PFObject,
                                                 public PFObservable,
                                                 public LVMClassSummaryTimelineViewModel {
  LVM_NO_OBSERVABLE_KEYS("its span and activities are set when it is made; the app kind lists its picture");

 public:
  LVMConcreteClassSummaryTimelineViewModel(MXKDateRangeRef baseDateRange, MXKActivitySet appActivities);
  std::string className() const override { return "LVMConcreteClassSummaryTimelineViewModel"; }

  const MXKDateRangeRef& baseDateRange() const { return baseDateRange_; }
  const MXKActivitySet& appActivities() const { return appActivities_; }

  std::string titleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) override;
  std::string subtitleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) override;
  std::shared_ptr<MXKImage> image() override { return nullptr; }
  bool isBordered() const override { return false; }
  std::optional<std::string> title() const override { return std::nullopt; }
  std::optional<std::string> subtitle() override { return std::nullopt; }
  LVMRangeRef baseRange() const override;
  const std::vector<LVMRangeRef>& filledInRanges() override;
  PFSize imageSize() const override { return imageSize_; }
  void setImageSize(PFSize size) override { imageSize_ = size; }

  // A new timeline over the same span and activities.
  virtual std::shared_ptr<LVMConcreteClassSummaryTimelineViewModel> copy() const;
  std::shared_ptr<PFObject> copyObject() const override { return copy(); }

 protected:
  // The sum of the activities' lengths, at least 1 s; kept once computed.
  double totalUsageTimeOfActivities();
  std::string usageTextWithStyle(int style);
  std::string usageSubtitleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font);

  MXKDateRangeRef baseDateRange_;
  MXKActivitySet appActivities_;
  PFSize imageSize_{0, 0};

 private:
  std::optional<std::vector<LVMRangeRef>> filledInRanges_;
  std::optional<double> totalUsageTime_;
};

class LVMConcreteClassSummaryAppTimelineViewModel : public LVMConcreteClassSummaryTimelineViewModel {
 public:
  // The picture is asked for at once.
  static std::shared_ptr<LVMConcreteClassSummaryAppTimelineViewModel> initWithBaseDateRangeAppActivitiesClassMember(
      MXKDateRangeRef baseDateRange, MXKActivitySet appActivities, std::shared_ptr<MXKClassMember> classMember);
  LVMConcreteClassSummaryAppTimelineViewModel(MXKDateRangeRef baseDateRange, MXKActivitySet appActivities,
                                              std::shared_ptr<MXKClassMember> classMember);
  std::string className() const override { return "LVMConcreteClassSummaryAppTimelineViewModel"; }

  const std::shared_ptr<MXKClassMember>& classMember() const { return classMember_; }
  double totalUsageTime() { return totalUsageTimeOfActivities(); }
  std::string longSubtitle() { return usageTextWithStyle(3); }
  std::string shortSubtitle() { return usageTextWithStyle(2); }
  std::string briefSubtitle() { return usageTextWithStyle(5); }

  std::optional<std::string> title() const override;
  std::string titleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) override;
  std::optional<std::string> subtitle() override { return longSubtitle(); }
  std::string subtitleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) override {
    return usageSubtitleThatFitsInWidthWithFont(width, font);
  }
  std::shared_ptr<MXKImage> image() override { return image_; }
  void setImage(std::shared_ptr<MXKImage> image);
  // The zero size and the current one change nothing; any other size asks
  // for the picture again.
  void setImageSize(PFSize size) override;
  // How many pictures were asked for (tests).
  std::size_t pictureRequestCount() const { return pictureRequests_; }

  std::shared_ptr<LVMConcreteClassSummaryTimelineViewModel> copy() const override;
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  void requestPicture();

  std::shared_ptr<MXKClassMember> classMember_;
  std::shared_ptr<MXKImage> image_;
  std::size_t pictureRequests_ = 0;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteClassSummaryStudentTimelineViewModel : public LVMConcreteClassSummaryTimelineViewModel {
  LVM_NO_OBSERVABLE_KEYS("its icon is the app's, read once");

 public:
  LVMConcreteClassSummaryStudentTimelineViewModel(MXKApplicationDescriptorRef appDescriptor,
                                                  std::shared_ptr<MXKApplication> application,
                                                  MXKActivitySet appActivities, MXKDateRangeRef classSessionDateRange);
  std::string className() const override { return "LVMConcreteClassSummaryStudentTimelineViewModel"; }

  const MXKApplicationDescriptorRef& appDescriptor() const { return appDescriptor_; }
  const std::shared_ptr<MXKApplication>& application() const { return application_; }
  const MXKDateRangeRef& classSessionDateRange() const { return baseDateRange_; }
  double totalUsageTime() { return totalUsageTimeOfActivities(); }
  std::string longSubtitle() { return usageTextWithStyle(3); }
  std::string shortSubtitle() { return usageTextWithStyle(2); }
  std::string briefSubtitle() { return usageTextWithStyle(5); }

  std::optional<std::string> title() const override;
  std::string titleThatFitsInWidthWithFont(double, const std::shared_ptr<MXKFont>&) override { return title().value_or(""); }
  std::optional<std::string> subtitle() override { return longSubtitle(); }
  std::string subtitleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) override {
    return usageSubtitleThatFitsInWidthWithFont(width, font);
  }
  // Made on first read from the app's icon, then kept.
  std::shared_ptr<MXKImage> image() override;
  bool isBordered() const override;

  // The same object: nothing of it changes.
  std::shared_ptr<LVMConcreteClassSummaryTimelineViewModel> copy() const override;

 private:
  MXKApplicationDescriptorRef appDescriptor_;
  std::shared_ptr<MXKApplication> application_;
  bool iconMade_ = false;
  std::shared_ptr<MXKImage> icon_;
};

// The students' pictures of the summary: the member's avatar at `size`,
// set through `apply` on the main thread. Nothing for no member.
void lvm_requestClassSummaryPicture(const std::shared_ptr<MXKClassMember>& member, PFSize size,
                                    std::function<void(const std::shared_ptr<MXKImage>&)> apply);
