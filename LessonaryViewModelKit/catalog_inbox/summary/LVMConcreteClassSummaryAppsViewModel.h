#pragma once
// The app-usage section of the class summary: one row per app students
// opened (the platform's home screen, setup assistant and login window left
// out), the most widely used first, each with its icon, name, how many
// students used it and, on demand, one timeline per student device that
// used it. Made once from the class-session activity. Main thread.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMConcreteClassSummaryTimelineViewModel.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "MentorixKit/classsession/MXKAppUsageMetrics.h"
#include "MentorixKit/classsession/MXKClassSessionActivity.h"
#include "MentorixKit/client/MXKClassMemberLookupTable.h"

class LVMConcreteClassSummaryAppViewModel : public PFObject,
                                            public LVMViewModel,
                                            public LVMClassSummaryTimelineViewModelProviding {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  LVMConcreteClassSummaryAppViewModel(MXKApplicationDescriptorSet descriptors, std::shared_ptr<MXKApplication> application,
                                      std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
                                      std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable);
  std::string className() const override { return "LVMConcreteClassSummaryAppViewModel"; }

  const MXKApplicationDescriptorSet& descriptors() const { return descriptors_; }
  const std::shared_ptr<MXKApplication>& application() const { return application_; }
  std::shared_ptr<MXKImage> appIcon();
  bool appIconRequiresBorder() const;
  std::string appName() const;
  // "All Students" when every enrolled student used it, else "%lu Students".
  std::string subtitle();
  const MXKStudentDevicePairIdentifierSet& studentDevicePairIdentifiers();
  // Distinct students among those pairs.
  std::uint64_t userCount();

  void timelinesWithCompletion(LVMClassSummaryTimelinesCompletion completion) override;
  std::shared_ptr<PFObject> copyObject() const override {
    return std::const_pointer_cast<LVMConcreteClassSummaryAppViewModel>(sharedAs<LVMConcreteClassSummaryAppViewModel>());
  }

 private:
  std::vector<LVMClassSummaryTimelineViewModelRef> makeTimelines();

  MXKApplicationDescriptorSet descriptors_;
  std::shared_ptr<MXKApplication> application_;
  std::shared_ptr<MXKClassSessionActivity> classSessionActivity_;
  std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable_;
  bool iconMade_ = false;
  std::shared_ptr<MXKImage> icon_;
  std::optional<MXKStudentDevicePairIdentifierSet> pairs_;
  std::uint64_t userCount_ = 0;
  LVMClassSummaryTimelineList timelines_;
};

class LVMConcreteClassSummaryAppsViewModel : public PFObject, public LVMClassSummarySectionViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMConcreteClassSummaryAppsViewModel(std::shared_ptr<MXKClassSessionActivity> classSessionActivity,
                                       std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable,
                                       std::uint64_t displayOrder);
  std::string className() const override { return "LVMConcreteClassSummaryAppsViewModel"; }

  std::string title() const override;
  // "%lu apps" with the number of rows.
  std::string subtitle() const override;
  std::string descriptiveText() const override;
  bool hasContent() const override { return !appDescriptorsUsed_.empty(); }
  std::uint64_t displayOrder() const override { return displayOrder_; }
  const std::vector<std::shared_ptr<LVMConcreteClassSummaryAppViewModel>>& appViewModels() const { return appViewModels_; }
  const std::shared_ptr<MXKAppUsageMetrics>& appUsageMetrics() const { return appUsageMetrics_; }

  std::shared_ptr<PFObject> copyObject() const override;

 private:
  std::shared_ptr<MXKClassSessionActivity> classSessionActivity_;
  std::shared_ptr<MXKClassMemberLookupTable> classMemberLookupTable_;
  std::uint64_t displayOrder_;
  std::shared_ptr<MXKAppUsageMetrics> appUsageMetrics_;
  MXKApplicationDescriptorSet appDescriptorsUsed_;
  std::vector<std::shared_ptr<LVMConcreteClassSummaryAppViewModel>> appViewModels_;
};

// The number of distinct students the activity's course enrolls.
std::size_t lvm_enrolledStudentCount(const MXKClassSessionActivity& activity);
// The descriptors less the system apps the summary leaves out.
MXKApplicationDescriptorSet lvm_summaryAppDescriptors(const MXKApplicationDescriptorSet& descriptors);
// The member of the pair's student, or none (no table, no member).
std::shared_ptr<MXKClassMember> lvm_summaryClassMemberOfPair(MXKClassMemberLookupTable* table,
                                                             const MXKStudentDevicePairIdentifier& pair);
