#pragma once
// A progress bar the view animates by itself: either an animation from one
// fill level to another over a duration, or a fixed level. Derived models
// work the states out; every assignment of `state` is published, also of an
// equal one. Main thread.

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/Published.h"

class LVMProgressBarViewModel : public PFObject {
  LVM_NO_OBSERVABLE_KEYS("a view follows its publishers");

 public:
  // A fill level: part of the bar (1 is full), the full bar, or none.
  struct Progress {
    enum class Case { partial, full, empty };
    Case kind = Case::empty;
    float fraction = 0;

    static Progress partial(float fraction) { return {Case::partial, fraction}; }
    static Progress full() { return {Case::full, 1}; }
    static Progress empty() { return {Case::empty, 0}; }
    // full from 1 up, empty from 0 down, partial in between (and for a
    // value that is not a number).
    static Progress fromRawValue(float value);
    float rawValue() const { return kind == Case::full ? 1.0f : kind == Case::empty ? 0.0f : fraction; }
    bool operator==(const Progress& other) const {
      return kind == other.kind && (kind != Case::partial || fraction == other.fraction);
    }
  };
  struct State {
    enum class Case { animating, frozen };
    Case kind = Case::frozen;
    Progress from;  // the level of a frozen bar
    Progress to;
    double duration = 0;

    static State animating(Progress from, Progress to, double duration) { return {Case::animating, from, to, duration}; }
    static State frozen(Progress at) { return {Case::frozen, at, at, 0}; }
    bool operator==(const State& other) const {
      return kind == other.kind && from == other.from &&
             (kind == Case::frozen || (to == other.to && duration == other.duration));
    }
  };

  std::string className() const override { return "LVMProgressBarViewModel"; }
  const State& state() const { return state_.value(); }
  pub::AnyPublisher<State, pub::Never> statePublisher() const { return state_.publisher(); }
  void setState(const State& state) { state_.set(state); }
  // Publishes the state again.
  virtual void forceReload() { state_.set(state_.value()); }

 private:
  pub::Published<State> state_{State::frozen(Progress::empty())};
};
