#pragma once
// A request to the app for the platform's share sheet: what is shared, in
// order, and what to call when the sheet closes (shared or not).
// Immutable. Main thread.

#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFURL.h"

class LVMShareActivityViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  // A file to share.
  struct URLActivity {
    PFURL url;
    bool operator==(const URLActivity&) const = default;
  };
  using Activity = std::variant<URLActivity>;

  LVMShareActivityViewModel(std::vector<Activity> activities, std::function<void()> completionHandler = nullptr)
      : activities_(std::move(activities)), completionHandler_(std::move(completionHandler)) {}

  const std::vector<Activity>& activities() const { return activities_; }
  const std::function<void()>& completionHandler() const { return completionHandler_; }

  // The activities as the plain items the share sheet takes, in order.
  std::vector<PFURL> items() const {
    std::vector<PFURL> out;
    out.reserve(activities_.size());
    for (const auto& activity : activities_) out.push_back(std::get<URLActivity>(activity).url);
    return out;
  }

  // The app: the sheet closed. Silent without a completion handler.
  void didComplete() const {
    if (completionHandler_) completionHandler_();
  }

 private:
  std::vector<Activity> activities_;
  std::function<void()> completionHandler_;
};
