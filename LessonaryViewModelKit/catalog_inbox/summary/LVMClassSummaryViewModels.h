#pragma once
// What the end-of-class summary's screens read: its sections, the rows of
// the app-usage and students sections and their timelines. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LessonaryViewModelKit/catalog_inbox/summary/LVMRange.h"
#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMViewModel.h"
#include "platform/foundation/PFGeometry.h"

class MXKFont;
class MXKImage;

class LVMClassSummarySectionViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual std::string title() const = 0;
  virtual std::string subtitle() const = 0;
  virtual std::string descriptiveText() const = 0;
  virtual bool hasContent() const = 0;
  // Sections are shown in ascending order.
  virtual std::uint64_t displayOrder() const = 0;
};

// One student's use of one app, or one app a student used: a title, a
// subtitle of the time spent, a picture, and bars placed in the class's span.
class LVMClassSummaryTimelineViewModel : public LVMViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual std::string titleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) = 0;
  virtual std::string subtitleThatFitsInWidthWithFont(double width, const std::shared_ptr<MXKFont>& font) = 0;
  virtual std::shared_ptr<MXKImage> image() = 0;
  virtual bool isBordered() const = 0;
  virtual std::optional<std::string> title() const = 0;
  virtual std::optional<std::string> subtitle() = 0;
  virtual LVMRangeRef baseRange() const = 0;
  virtual const std::vector<LVMRangeRef>& filledInRanges() = 0;
  virtual PFSize imageSize() const = 0;
  virtual void setImageSize(PFSize size) = 0;
};

using LVMClassSummaryTimelineViewModelRef = std::shared_ptr<LVMClassSummaryTimelineViewModel>;
using LVMClassSummaryTimelinesCompletion = std::function<void(const std::vector<LVMClassSummaryTimelineViewModelRef>&)>;

class LVMClassSummaryTimelineViewModelProviding {
 public:
  virtual ~LVMClassSummaryTimelineViewModelProviding() = default;
  // Made once; every completion gets the same list.
  virtual void timelinesWithCompletion(LVMClassSummaryTimelinesCompletion completion) = 0;
};

// The timelines of a summary row, made once: a completion that comes while
// they are being made waits, and every completion gets the same list.
class LVMClassSummaryTimelineList {
 public:
  using Maker = std::function<std::vector<LVMClassSummaryTimelineViewModelRef>()>;
  void deliver(LVMClassSummaryTimelinesCompletion completion, const Maker& make) {
    if (timelines_) return completion(*timelines_);
    if (waiting_) return waiting_->push_back(std::move(completion));
    waiting_.emplace();
    waiting_->push_back(std::move(completion));
    timelines_ = make();
    auto waiting = std::move(*waiting_);
    waiting_.reset();
    for (const auto& waiter : waiting) waiter(*timelines_);
  }

 private:
  std::optional<std::vector<LVMClassSummaryTimelineViewModelRef>> timelines_;
  std::optional<std::vector<LVMClassSummaryTimelinesCompletion>> waiting_;
};
