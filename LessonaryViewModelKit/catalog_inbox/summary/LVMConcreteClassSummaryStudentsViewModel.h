#pragma once
// The students section of the class summary: one row per student device that
// joined, in name order, under a line saying how many of the enrolled
// students joined; a row's timelines are the apps that student opened.
// Made once from the class-session activity. Main thread.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryTimelineViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeys.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/classsession/MXKClassSessionActivity.h"
#include "MentorixKit/client/MXKClassMemberLookupTable.h"

class LVMConcreteClassSummaryStudentViewModel : public PFObject,
                                                public PFObservable,
                                                public LVMViewModel,
                                                public LVMClassSummaryTimelineViewModelProviding {
 public:
  // The member and the timeline may be absent.
  LVMConcreteClassSummaryStudentViewModel(MXKStudentDevicePairIdentifierRef studentDevicePairIdentifier,
                                          std::shared_ptr<MXKClassMember> classMember, MXKTimelineRef appTimeline,
                                          MXKDateRangeRef classSessionDateRange);
  std::string className() const override { return "LVMConcreteClassSummaryStudentViewModel"; }

  const MXKStudentDevicePairIdentifierRef& studentDevicePairIdentifier() const { return pair_; }
  const std::shared_ptr<MXKClassMember>& classMember() const { return classMember_; }
  std::string studentNameThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) const;
  // Observable, as every value of the row (observableKeys() in the .cpp).
  const std::shared_ptr<MXKImage>& studentImage() const { return studentImage_; }
  MXKApplicationDescriptorSet appDescriptors() const;
  std::uint64_t appCount() const { return appDescriptors().size(); }
  std::string subtitle() const;
  PFSize imageSize() const { return imageSize_; }
  // Asks for the picture at a new size (nothing while the size is zero).
  void setImageSize(PFSize size);
  std::size_t pictureRequestCount() const { return pictureRequests_; }
  // Members in class-member order, then pair student and device identifiers.
  PFComparisonResult compare(const LVMConcreteClassSummaryStudentViewModel& other) const;

  void timelinesWithCompletion(LVMClassSummaryTimelinesCompletion completion) override;
  std::shared_ptr<PFObject> copyObject() const override;
  static const LVMObservableKeyTable& observableKeys();
  PFValue valueForKey(std::string_view key) const override;
  std::set<std::string> keyPathsForValuesAffectingKey(std::string_view key) const override;

 private:
  std::vector<LVMClassSummaryTimelineViewModelRef> makeTimelines();

  MXKStudentDevicePairIdentifierRef pair_;
  std::shared_ptr<MXKClassMember> classMember_;
  MXKTimelineRef appTimeline_;
  MXKDateRangeRef classSessionDateRange_;
  std::shared_ptr<MXKImage> studentImage_;
  PFSize imageSize_{0, 0};
  std::size_t pictureRequests_ = 0;
  LVMClassSummaryTimelineList timelines_;
  LVMObservableKeys keys_{*this, observableKeys()};
};

class LVMConcreteClassSummaryStudentsViewModel : public PFObject, public LVMClassSummarySectionViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteClassSummaryStudentsViewModel(std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
                                           std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable,
                                           std::uint64_t displayOrder);
  std::string className() const override { return "LVMConcreteClassSummaryStudentsViewModel"; }

  std::string title() const override;
  // "No students joined", "%lu of %lu students joined" or "All students joined".
  std::string subtitle() const override;
  std::string descriptiveText() const override;
  bool hasContent() const override { return !studentViewModels_.empty(); }
  std::uint64_t displayOrder() const override { return displayOrder_; }
  const std::vector<std::shared_ptr<LVMConcreteClassSummaryStudentViewModel>>& studentViewModels() const {
    return studentViewModels_;
  }
  std::shared_ptr<PFObject> copyObject() const override;

 private:
  std::shared_ptr<MXKClassSessionActivity> classSessionActivity_;
  std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable_;
  std::uint64_t displayOrder_;
  std::vector<std::shared_ptr<LVMConcreteClassSummaryStudentViewModel>> studentViewModels_;
};
