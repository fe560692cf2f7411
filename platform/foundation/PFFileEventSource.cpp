/*
 * Turns inotify records into event bits and hands them to handlers on the main run loop. watchPath
 * goes to the process-wide Hub, which opens the inotify descriptor on first use and files
 * subscriptions by watch descriptor. When the descriptor turns readable, drain empties it, gathers
 * the bits for each subscription, then calls the touched handlers. The Hub takes no lock, so
 * adding, cancelling and draining must stay on the main thread.
 */
#include "platform/foundation/PFFileEventSource.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

// One mask serves every watch, because watching an already watched inode again returns the same
// descriptor and replaces its mask. Each subscription's own mask is applied later, in drain.
constexpr std::uint32_t kWatchMask = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

std::uint32_t eventsFor(const inotify_event& e) {
  // The kernel supplies a name only for an entry inside a watched folder. Writing a new file there
  // gives IN_CREATE, IN_MODIFY and IN_CLOSE_WRITE, so Write (1) and ChildChanged (16), together
  // 17.
  const bool child = e.len > 0;
  std::uint32_t out = 0;
  if (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)) out |= PFFileEventSource::Write;
  if (e.mask & (IN_MODIFY | IN_CLOSE_WRITE)) out |= child ? PFFileEventSource::ChildChanged : PFFileEventSource::Write;
  if (e.mask & IN_ATTRIB) out |= child ? PFFileEventSource::ChildChanged : PFFileEventSource::Attribute;
  if (e.mask & IN_DELETE_SELF) out |= PFFileEventSource::Delete;
  if (e.mask & IN_MOVE_SELF) out |= PFFileEventSource::Rename;
  return out;
}

// One inotify instance for the process (instances are a scarce per-user
// resource), read on the main loop.
class Hub {
 public:
  struct Subscription {
    int wd;
    std::uint32_t mask;
    PFFileEventSource::Handler handler;
    // Bits gathered during one drain; nonzero means the subscription is already in the touched
    // list.
    std::uint32_t pending = 0;
    bool cancelled = false;
  };

  static Hub& shared() {
    static Hub* hub = new Hub;  // never destroyed: tokens may outlive static destruction
    return *hub;
  }

  PFResult<PFCancelableRef> add(std::string_view path, std::uint32_t mask, PFFileEventSource::Handler handler) {
    if (fd_ < 0) {
      fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
      if (fd_ < 0) return PFFileError(errno, path);
      readable_ = PFRunLoop::main().watchFileDescriptor(fd_, PFRunLoop::FdEvent::Readable, [this] { drain(); });
    }
    const int wd = ::inotify_add_watch(fd_, std::string(path).c_str(), kWatchMask);
    if (wd < 0) return PFFileError(errno, path);
    auto sub = std::make_shared<Subscription>(Subscription{wd, mask, std::move(handler)});
    subscriptions_[wd].push_back(sub);
    // The token doesn't own the subscription, so it can't keep one alive that drain dropped after
    // IN_IGNORED.
    std::weak_ptr<Subscription> weak = sub;
    return PFMakeCancelable([this, weak] {
      PF_ASSERT_MAIN_THREAD();
      if (auto s = weak.lock()) remove(s);
    });
  }

 private:
  void remove(const std::shared_ptr<Subscription>& sub) {
    // Set before the map lookup, because drain may still hold this subscription in its touched
    // list and must skip it.
    sub->cancelled = true;
    auto it = subscriptions_.find(sub->wd);
    if (it == subscriptions_.end()) return;
    std::erase(it->second, sub);
    if (it->second.empty()) {
      ::inotify_rm_watch(fd_, sub->wd);  // fails harmlessly when the kernel dropped the watch already
      subscriptions_.erase(it);
    }
  }

  void drain() {
    alignas(inotify_event) char buffer[16 * 1024];
    std::vector<std::shared_ptr<Subscription>> touched;
    auto mark = [&](const std::shared_ptr<Subscription>& s, std::uint32_t events) {
      events &= s->mask;
      if (!events) return;
      if (!s->pending) touched.push_back(s);
      s->pending |= events;
    };
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        if (e->mask & IN_Q_OVERFLOW) {
          // Events were lost: tell everyone that something may have changed.
          for (auto& [wd, subs] : subscriptions_)
            for (auto& s : subs) mark(s, PFFileEventSource::Write | PFFileEventSource::ChildChanged);
          continue;
        }
        auto it = subscriptions_.find(e->wd);
        if (it == subscriptions_.end()) continue;
        const std::uint32_t events = eventsFor(*e);
        for (auto& s : it->second) mark(s, events);
        if (e->mask & IN_IGNORED) subscriptions_.erase(it);  // the kernel removed the watch
      }
    }
    // Handlers run only once the map is no longer being walked, since they may add or cancel
    // watches and so change it. One may also cancel a subscription later in this list, hence the
    // check.
    for (auto& s : touched) {
      const std::uint32_t events = s->pending;
      s->pending = 0;
      if (!s->cancelled) s->handler(events);
    }
  }

  int fd_ = -1;
  PFCancelableRef readable_;
  std::map<int, std::vector<std::shared_ptr<Subscription>>> subscriptions_;
};

}  // namespace

PFResult<PFCancelableRef> PFFileEventSource::watchPath(std::string_view path, std::uint32_t mask, Handler handler) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(handler != nullptr);
  return Hub::shared().add(path, mask, std::move(handler));
}
