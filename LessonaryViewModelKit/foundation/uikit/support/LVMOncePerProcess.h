#pragma once
// A value worked out on first use and then kept for the process (a text, a
// platform choice), which a test runner's start-over forgets, so that each
// test suite works it out again under its own primitives. Main thread.
// The value is never destroyed, as every static the app's objects may reach
// while they go at exit: a window closed then may still ask for a text.
// Made for statics (a value of the process), not for members.
//
//   static LVMOncePerProcess<double> padding([] { return lvm_isDeskonKestrix() ? 1.0 : 10.0; });
//   return padding.value();

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/foundation/PFProcessWideState.h"

template <class T>
class LVMOncePerProcess {
 public:
  explicit LVMOncePerProcess(std::function<T()> make) : state_(new State) {
    state_->make = std::move(make);
    PFRegisterProcessWideStateReset([state = state_] { state->value.reset(); });
  }
  LVMOncePerProcess(const LVMOncePerProcess&) = delete;
  LVMOncePerProcess& operator=(const LVMOncePerProcess&) = delete;

  const T& value() {
    if (!state_->value) state_->value.emplace(state_->make());
    return *state_->value;
  }

 private:
  struct State {
    std::function<T()> make;
    std::optional<T> value;
  };
  State* state_;  // never deleted
};
