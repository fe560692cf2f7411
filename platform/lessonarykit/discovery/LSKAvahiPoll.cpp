/*
 * Lets libavahi run on the main run loop by filling an AvahiPoll table with functions backed by
 * asio waits and timers. A watch is polled without blocking: a ready descriptor leads to Avahi's
 * callback and another poll next turn, an idle one is armed with a one-shot wait that comes back
 * to the same poll. The State owns watches, timeouts and descriptors, while pending handlers hold
 * their own reference, so Avahi may free an object from inside its callback. The flags carry no
 * locks, so Avahi and the handlers have to run on the run loop's thread.
 */
#include "platform/lessonarykit/discovery/detail/LSKAvahiPoll.h"

#include <poll.h>
#include <sys/time.h>

#include <chrono>
#include <map>

#include "platform/foundation/PFRunLoopAsio.h"

struct AvahiWatch;
struct AvahiTimeout;

struct LSKAvahiPoll::State : std::enable_shared_from_this<LSKAvahiPoll::State> {
  struct Descriptor {
    explicit Descriptor(int fd) : stream(PFRunLoopIOContext(), fd) {}
    // Avahi owns the descriptor: it is handed back, never closed.
    ~Descriptor() { detach(); }
    // Leaves the reactor now, while the descriptor is still open: done later,
    // it could remove the registration of a new descriptor with the same number.
    void detach() {
      if (stream.is_open()) stream.release();
    }
    asio::posix::stream_descriptor stream;
    // Number of watches on this descriptor. Watches for the same fd share one stream, since the
    // reactor takes a descriptor once. With a read watch and a write watch it is 2, and the free
    // that brings it to 0 detaches the stream.
    int users = 0;
  };
  std::map<int, std::shared_ptr<Descriptor>> descriptors;
  std::map<AvahiWatch*, std::shared_ptr<AvahiWatch>> watches;
  std::map<AvahiTimeout*, std::shared_ptr<AvahiTimeout>> timeouts;
};

struct AvahiWatch {
  std::weak_ptr<LSKAvahiPoll::State> state;
  std::shared_ptr<LSKAvahiPoll::State::Descriptor> descriptor;
  int fd = -1;
  AvahiWatchEvent events{};
  // What the last poll found, set just while Avahi's callback runs and zero otherwise.
  AvahiWatchEvent happened{};
  AvahiWatchCallback callback = nullptr;
  void* userdata = nullptr;
  bool dead = false;
  bool readArmed = false;
  bool writeArmed = false;
  bool servicePosted = false;
};

struct AvahiTimeout {
  std::weak_ptr<LSKAvahiPoll::State> state;
  std::unique_ptr<asio::steady_timer> timer;
  AvahiTimeoutCallback callback = nullptr;
  void* userdata = nullptr;
  unsigned generation = 0;
  bool dead = false;
};

namespace {

void service(const std::shared_ptr<AvahiWatch>& watch);

void postService(const std::shared_ptr<AvahiWatch>& watch) {
  if (watch->servicePosted || watch->dead) return;
  watch->servicePosted = true;
  asio::post(PFRunLoopIOContext(), [watch] {
    // Cleared before the poll, otherwise the repost at the end of service() would be dropped and a
    // descriptor that stays ready would not be seen again.
    watch->servicePosted = false;
    service(watch);
  });
}

// Starts a one-shot wait, with at most one pending per direction. Its outcome is just a hint:
// service() polls again with the current events, so a wait armed before watchUpdate() changed them
// does not lead to a wrong callback.
void arm(const std::shared_ptr<AvahiWatch>& watch, bool read) {
  bool& armed = read ? watch->readArmed : watch->writeArmed;
  if (armed || !watch->descriptor->stream.is_open()) return;
  armed = true;
  const auto wait = read ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write;
  watch->descriptor->stream.async_wait(wait, [watch, read](const asio::error_code& ec) {
    (read ? watch->readArmed : watch->writeArmed) = false;
    if (ec == asio::error::operation_aborted || watch->dead) return;
    service(watch);
  });
}

// Polls the descriptor now; calls Avahi when it is ready, else waits for it.
void service(const std::shared_ptr<AvahiWatch>& watch) {
  if (watch->dead || !watch->events) return;
  pollfd p{watch->fd, static_cast<short>(watch->events & (AVAHI_WATCH_IN | AVAHI_WATCH_OUT)), 0};
  if (::poll(&p, 1, 0) > 0 && p.revents) {
    // poll() reports POLLERR and POLLHUP without being asked, so Avahi hears of a broken
    // connection even when it waits for input. The Avahi flags have the values of the poll bits,
    // so a cast is enough.
    watch->happened = static_cast<AvahiWatchEvent>(p.revents & (POLLIN | POLLOUT | POLLERR | POLLHUP));
    watch->callback(watch.get(), watch->fd, watch->happened, watch->userdata);
    watch->happened = static_cast<AvahiWatchEvent>(0);
    postService(watch);  // still ready next turn: called again then
    return;
  }
  if (watch->events & AVAHI_WATCH_IN) arm(watch, true);
  if (watch->events & AVAHI_WATCH_OUT) arm(watch, false);
}

LSKAvahiPoll::State* stateOf(const AvahiPoll* api) { return static_cast<LSKAvahiPoll::State*>(api->userdata); }

AvahiWatch* watchNew(const AvahiPoll* api, int fd, AvahiWatchEvent events, AvahiWatchCallback callback, void* userdata) {
  auto* state = stateOf(api);
  auto watch = std::make_shared<AvahiWatch>();
  watch->state = state->weak_from_this();
  watch->fd = fd;
  watch->events = events;
  watch->callback = callback;
  watch->userdata = userdata;
  auto& descriptor = state->descriptors[fd];
  if (!descriptor) descriptor = std::make_shared<LSKAvahiPoll::State::Descriptor>(fd);
  ++descriptor->users;
  watch->descriptor = descriptor;
  state->watches.emplace(watch.get(), watch);
  // Posted rather than polled here, so that the callback cannot run before Avahi has received the
  // pointer returned below.
  postService(watch);
  return watch.get();
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
  watch->events = events;
  auto state = watch->state.lock();
  if (!state) return;
  auto it = state->watches.find(watch);
  if (it != state->watches.end()) postService(it->second);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) { return watch->happened; }

void watchFree(AvahiWatch* watch) {
  watch->dead = true;
  auto state = watch->state.lock();
  if (!state) return;
  auto it = state->watches.find(watch);
  if (it == state->watches.end()) return;
  auto keep = it->second;  // pending handlers hold it until they have run
  state->watches.erase(it);
  if (--keep->descriptor->users == 0) {
    keep->descriptor->detach();  // pending waits end as aborted
    state->descriptors.erase(keep->fd);
  }
}

std::shared_ptr<AvahiTimeout> findTimeout(AvahiTimeout* timeout) {
  auto state = timeout->state.lock();
  if (!state) return nullptr;
  auto it = state->timeouts.find(timeout);
  return it == state->timeouts.end() ? nullptr : it->second;
}

void timeoutSet(const std::shared_ptr<AvahiTimeout>& timeout, const struct timeval* tv) {
  // cancel() cannot recall a handler that is already queued with success. Such a handler carries
  // the old number, say 1 while this is now 2, and returns without calling Avahi.
  ++timeout->generation;
  timeout->timer->cancel();
  // A null time leaves the timeout disarmed until timeoutUpdate() gives it one.
  if (!tv) return;
  timeval now{};
  ::gettimeofday(&now, nullptr);
  // Avahi gives an absolute wall-clock time, but the steady timer wants a delay. For 10 s 200000
  // us, set at 9 s 900000 us, that is 1000000 - 700000 = 300000 us. A time already past becomes 0
  // and fires on a later turn, not inside this call.
  const long long micros =
      (static_cast<long long>(tv->tv_sec) - now.tv_sec) * 1000000LL + (static_cast<long long>(tv->tv_usec) - now.tv_usec);
  timeout->timer->expires_after(std::chrono::microseconds(micros > 0 ? micros : 0));
  const unsigned generation = timeout->generation;
  timeout->timer->async_wait([timeout, generation](const asio::error_code& ec) {
    if (ec || timeout->dead || timeout->generation != generation) return;
    timeout->callback(timeout.get(), timeout->userdata);
  });
}

AvahiTimeout* timeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback, void* userdata) {
  auto* state = stateOf(api);
  auto timeout = std::make_shared<AvahiTimeout>();
  timeout->state = state->weak_from_this();
  timeout->timer = std::make_unique<asio::steady_timer>(PFRunLoopIOContext());
  timeout->callback = callback;
  timeout->userdata = userdata;
  state->timeouts.emplace(timeout.get(), timeout);
  timeoutSet(timeout, tv);
  return timeout.get();
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv) {
  if (auto keep = findTimeout(timeout); keep && !keep->dead) timeoutSet(keep, tv);
}

void timeoutFree(AvahiTimeout* timeout) {
  auto keep = findTimeout(timeout);
  if (!keep) return;
  keep->dead = true;
  keep->timer->cancel();
  keep->state.lock()->timeouts.erase(timeout);
}

}  // namespace

LSKAvahiPoll::LSKAvahiPoll() : state_(std::make_shared<State>()) {
  api_.userdata = state_.get();
  api_.watch_new = watchNew;
  api_.watch_update = watchUpdate;
  api_.watch_get_events = watchGetEvents;
  api_.watch_free = watchFree;
  api_.timeout_new = timeoutNew;
  api_.timeout_update = timeoutUpdate;
  api_.timeout_free = timeoutFree;
}

LSKAvahiPoll::~LSKAvahiPoll() {
  // Avahi has freed everything by now; whatever is left is only dropped.
  for (auto& [_, watch] : state_->watches) watch->dead = true;
  for (auto& [_, timeout] : state_->timeouts) {
    timeout->dead = true;
    timeout->timer->cancel();
  }
  // A pending wait holds its watch, the watch holds the descriptor, and the descriptor's stream
  // has the wait registered. Detaching ends the waits and so breaks that circle.
  for (auto& [_, descriptor] : state_->descriptors) descriptor->detach();
}
