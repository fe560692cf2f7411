#pragma once
// What a class editor (a card's, or the new-class sheet) shows while its
// commit runs: the spinner, refused input, the finished flag that closes the
// sheet, and the failure alert, whose acknowledgement lets the teacher edit
// again. Announced on the owner under "activityIndicatorVisible",
// "interactionDisabled", "finishedUpdating" and "errorAlertViewModel".
// Main thread.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "LessonaryViewModelKit/foundation/uikit/alerts/LVMConcreteErrorAlertViewModel.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObservable.h"

class LVMEditorCommitState {
 public:
  bool isActivityIndicatorVisible() const { return activityIndicatorVisible_; }
  bool isInteractionDisabled() const { return interactionDisabled_; }
  bool isFinishedUpdating() const { return finishedUpdating_; }
  const std::shared_ptr<LVMErrorAlertViewModel>& errorAlertViewModel() const { return errorAlertViewModel_; }

  // Nothing to send: the sheet closes.
  void finish(PFObservable& owner) { set(owner, "finishedUpdating", finishedUpdating_, true); }
  // The commit is on its way.
  void begin(PFObservable& owner, bool showsSpinner) {
    set(owner, "finishedUpdating", finishedUpdating_, false);
    set(owner, "activityIndicatorVisible", activityIndicatorVisible_, showsSpinner);
    set(owner, "interactionDisabled", interactionDisabled_, true);
  }

  // The completion handed to whoever commits: none closes the sheet (the
  // spinner and refused input stay, as the sheet goes), an error shows the
  // alert titled `failureTitle`. Holds the owner weakly.
  template <class Owner>
  static std::function<void(PFErrorRef)> completion(std::weak_ptr<Owner> weak, LVMEditorCommitState Owner::*state,
                                                    std::string failureTitle) {
    return [weak, state, failureTitle = std::move(failureTitle)](PFErrorRef error) {
      auto owner = weak.lock();
      if (!owner) return;
      LVMEditorCommitState& commit = (*owner).*state;
      if (!error) {
        commit.finish(*owner);
        return;
      }
      set(*owner, "activityIndicatorVisible", commit.activityIndicatorVisible_, false);
      auto alert = std::make_shared<LVMConcreteErrorAlertViewModel>(failureTitle, MXKPlatformLocalizedErrorDescription(error), [weak, state] {
        auto acknowledged = weak.lock();
        if (!acknowledged) return;
        LVMEditorCommitState& again = (*acknowledged).*state;
        announce(*acknowledged, "errorAlertViewModel", again.errorAlertViewModel_, nullptr);
        set(*acknowledged, "interactionDisabled", again.interactionDisabled_, false);
      });
      announce(*owner, "errorAlertViewModel", commit.errorAlertViewModel_, std::shared_ptr<LVMErrorAlertViewModel>(std::move(alert)));
    };
  }

 private:
  template <class T, class U>
  static void announce(PFObservable& owner, std::string_view key, T& member, U&& value) {
    owner.willChangeValueForKey(key);
    member = std::forward<U>(value);
    owner.didChangeValueForKey(key);
  }
  static void set(PFObservable& owner, std::string_view key, bool& member, bool value) {
    if (member != value) announce(owner, key, member, value);
  }

  bool activityIndicatorVisible_ = false;
  bool interactionDisabled_ = false;
  bool finishedUpdating_ = false;
  std::shared_ptr<LVMErrorAlertViewModel> errorAlertViewModel_;
};
