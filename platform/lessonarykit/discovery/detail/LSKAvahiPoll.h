#pragma once
// Avahi's main-loop interface (AvahiPoll) on the main run loop's Asio context.
// For the Avahi backend's .cpp files only.
//
// - Descriptors: one Asio descriptor per file descriptor, however many
//   watches Avahi makes for it (D-Bus makes one for reading and one for
//   writing), released when the last watch goes. Readiness is level-triggered
//   as Avahi expects: after a callback the descriptor is polled again on the
//   next turn, and waited for only when it is not ready.
// - Time-outs are D-Bus reply time-outs against another process: they run on
//   the real clock, not the installed time source, so a test's manual clock
//   never holds up the bus.
// Freed watches and time-outs are marked and dropped once no handler of
// theirs is pending, so Avahi may free them from inside their callbacks.

#include <avahi-common/watch.h>

#include <memory>

class LSKAvahiPoll {
 public:
  LSKAvahiPoll();
  ~LSKAvahiPoll();
  LSKAvahiPoll(const LSKAvahiPoll&) = delete;
  LSKAvahiPoll& operator=(const LSKAvahiPoll&) = delete;

  const AvahiPoll* api() const { return &api_; }

  struct State;

 private:
  AvahiPoll api_;
  std::shared_ptr<State> state_;
};
