/*
 * Turns file events on a descriptor's path into vnode bits and hands them to one handler. The
 * first resume() that brings the suspend count to zero looks up the path and starts the watch.
 * From then on received() gathers the masked bits in pending_, and deliver() moves them to data_
 * for the length of the handler call. After cancel() no new delivery starts.
 */
#include "platform/foundation/PFDispatchSource.h"

#include <unistd.h>

#include <string>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

std::uint32_t vnodeEventsFor(std::uint32_t events) {
  std::uint32_t out = 0;
  // The file event does not tell a plain write from one that grows the item, so both bits are set;
  // a mask of Extend alone still gets every write.
  if (events & PFFileEventSource::Write) out |= PFDispatchSource::Write | PFDispatchSource::Extend;
  if (events & PFFileEventSource::Delete) out |= PFDispatchSource::Delete;
  if (events & PFFileEventSource::Rename) out |= PFDispatchSource::Rename;
  if (events & PFFileEventSource::Attribute) out |= PFDispatchSource::Attrib | PFDispatchSource::Link;
  return out;
}

std::string pathOfDescriptor(int fd) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::shared_ptr<PFDispatchSource> PFDispatchSource::makeVnodeSource(int fileDescriptor, std::uint32_t mask) {
  return std::make_shared<PFDispatchSource>(fileDescriptor, mask);
}

PFDispatchSource::~PFDispatchSource() {
  if (watch_) watch_->cancel();
}

void PFDispatchSource::resume() {
  PF_ASSERT_MAIN_THREAD();
  if (cancelled_) return;
  PF_ASSERT(suspendCount_ > 0, "Over-resume of a dispatch source");
  if (--suspendCount_ > 0) return;
  if (!watching_) {
    watching_ = true;
    const std::string path = pathOfDescriptor(fd_);
    // This object holds the watch, so a strong reference in the callback could keep both alive and
    // the destructor from running.
    std::weak_ptr<PFDispatchSource> weak = weak_from_this();
    auto watch = PFFileEventSource::watchPath(path, PFFileEventSource::All, [weak](std::uint32_t events) {
      if (auto self = weak.lock()) self->received(vnodeEventsFor(events));
    });
    // An item that can no longer be watched (gone, or not a path) gives no events.
    if (watch.ok()) watch_ = watch.value();
  }
  if (pending_) deliver();
}

void PFDispatchSource::suspend() {
  PF_ASSERT_MAIN_THREAD();
  if (!cancelled_) ++suspendCount_;
}

void PFDispatchSource::cancel() {
  PF_ASSERT_MAIN_THREAD();
  if (cancelled_) return;
  cancelled_ = true;
  if (watch_) watch_->cancel();
  watch_.reset();
  eventHandler_ = nullptr;
  // Moving the handler out and clearing the member makes it run at most once.
  if (auto handler = std::move(cancelHandler_)) PFRunLoop::main().performBlock(std::move(handler));
  cancelHandler_ = nullptr;
}

void PFDispatchSource::received(std::uint32_t events) {
  if (cancelled_) return;
  pending_ |= events & mask_;
  if (pending_ && suspendCount_ == 0) deliver();
}

void PFDispatchSource::deliver() {
  data_ = pending_;
  pending_ = 0;
  auto keep = shared_from_this();  // the handler may release the last outside reference
  if (eventHandler_) {
    // The call goes through a copy because the handler may call cancel(), which clears
    // eventHandler_ while it is still running.
    auto handler = eventHandler_;
    handler();
  }
  data_ = 0;
}
