#pragma once
// An event source on an open file descriptor's item (a "vnode" source):
// made suspended and without handlers, it starts watching on the first
// resume() and calls its event handler on the main run loop with the events
// (of its mask) that happened since the last call, readable through data().
// cancel() stops it for good and runs the cancel handler on the main loop.
// Main-thread only. The descriptor stays owned by the caller.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/foundation/PFCancelable.h"

class PFDispatchSource : public std::enable_shared_from_this<PFDispatchSource> {
 public:
  // Event bits with the values file-event sources use everywhere.
  enum VnodeEvent : std::uint32_t {
    Delete = 0x1,
    Write = 0x2,
    Extend = 0x4,
    Attrib = 0x8,
    Link = 0x10,
    Rename = 0x20,
    Revoke = 0x40,
  };

  static std::shared_ptr<PFDispatchSource> makeVnodeSource(int fileDescriptor, std::uint32_t mask);
  ~PFDispatchSource();

  int handle() const { return fd_; }
  std::uint32_t mask() const { return mask_; }
  // The events of the delivery in progress (inside the event handler).
  std::uint32_t data() const { return data_; }

  void setEventHandler(std::function<void()> handler) { eventHandler_ = std::move(handler); }
  void setCancelHandler(std::function<void()> handler) { cancelHandler_ = std::move(handler); }
  // Events that arrive while suspended are merged and delivered on resume.
  void resume();
  void suspend();
  void cancel();
  bool isCancelled() const { return cancelled_; }

  // Use makeVnodeSource.
  PFDispatchSource(int fd, std::uint32_t mask) : fd_(fd), mask_(mask) {}

 private:
  void received(std::uint32_t events);
  void deliver();

  int fd_;
  std::uint32_t mask_;
  std::uint32_t data_ = 0;
  std::uint32_t pending_ = 0;
  int suspendCount_ = 1;
  bool cancelled_ = false;
  bool watching_ = false;
  std::function<void()> eventHandler_;
  std::function<void()> cancelHandler_;
  PFCancelableRef watch_;
};

using PFDispatchSourceRef = std::shared_ptr<PFDispatchSource>;
