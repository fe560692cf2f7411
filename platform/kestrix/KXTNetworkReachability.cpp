/*
 * Tells whether a usable default route exists by reading the kernel's route tables, and listens on
 * a netlink socket for changes. The answer function and the list of scheduled objects are shared
 * by the whole process and have no lock, which is why the main thread is required. Scheduling
 * stores a first answer; later wake-ups, from netlink or answerMayHaveChanged, go through
 * askAgain, which calls the delegate only when the new answer differs from the stored one.
 */
#include "platform/kestrix/KXTNetworkReachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/route.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

const PFLogger& networkReachabilityLogger() {
  static const PFLogger log("com.lessonary.kestrix", "Reachability");
  return log;
}

// A file that can't be opened gives empty text, which counts as a table without routes.
std::string readFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool systemHasDefaultRoute() {
  return KXTNetworkReachability::routeTablesHaveDefaultRoute(readFile("/proc/net/route"),
                                                             readFile("/proc/net/ipv6_route"));
}

KXTNetworkReachability::Answer& answer() {
  static KXTNetworkReachability::Answer current = systemHasDefaultRoute;
  return current;
}

std::vector<std::weak_ptr<KXTNetworkReachability>>& scheduled() {
  static std::vector<std::weak_ptr<KXTNetworkReachability>> list;
  return list;
}

std::vector<std::string> fields(std::string_view line) {
  std::vector<std::string> result;
  std::istringstream in{std::string(line)};
  for (std::string field; in >> field;) result.push_back(field);
  return result;
}

// Works for fields of any width, such as 8 digits for an IPv4 address and 32 for an IPv6 one; an
// empty field is not zero.
bool hexIsZero(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; });
}

// Text that is not hexadecimal to its end gives 0, so such a flags field lacks RTF_UP and its
// route is passed over.
unsigned long hexValue(const std::string& text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  return end && *end == '\0' ? value : 0;
}

bool usable(unsigned long flags, const std::string& interface) {
  return (flags & RTF_UP) && !(flags & RTF_REJECT) && interface != "lo";
}

}  // namespace

bool KXTNetworkReachability::routeTablesHaveDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes) {
  std::istringstream v4{std::string(ipv4Routes)};
  std::string line;
  std::getline(v4, line);  // the header
  while (std::getline(v4, line)) {
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
    const auto f = fields(line);
    if (f.size() >= 8 && hexIsZero(f[1]) && hexIsZero(f[7]) && usable(hexValue(f[3]), f[0])) return true;
  }
  std::istringstream v6{std::string(ipv6Routes)};
  while (std::getline(v6, line)) {
    // destination, its prefix length, source, its prefix length, next hop,
    // metric, references, use, flags, interface
    const auto f = fields(line);
    if (f.size() >= 10 && hexIsZero(f[0]) && hexIsZero(f[1]) && usable(hexValue(f[8]), f[9])) return true;
  }
  return false;
}

std::shared_ptr<KXTNetworkReachability> KXTNetworkReachability::reachabilityForInternetConnection() {
  return std::make_shared<KXTNetworkReachability>();
}

KXTNetworkReachability::~KXTNetworkReachability() { unschedule(); }

bool KXTNetworkReachability::isReachable() const {
  PF_ASSERT_MAIN_THREAD();
  return scheduled_ ? reachable_ : answer()();
}

void KXTNetworkReachability::scheduleInMainRunLoop() {
  PF_ASSERT_MAIN_THREAD();
  if (scheduled_) return;
  scheduled_ = true;
  reachable_ = answer()();
  // Joined before the socket is opened, so answerMayHaveChanged reaches this object even when
  // netlink can't be watched. sharedAs needs the object to be owned by a shared_ptr already.
  scheduled().push_back(sharedAs<KXTNetworkReachability>());
  netlink_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (netlink_ < 0 || ::bind(netlink_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    networkReachabilityLogger().error("Cannot watch the routing table (errno %d); reachability is asked only on request", errno);
    if (netlink_ >= 0) ::close(netlink_);
    netlink_ = -1;
    return;
  }
  // A strong reference in the block could keep the object alive through its own watch, and the
  // destructor would then not get to unschedule it.
  std::weak_ptr<KXTNetworkReachability> weak = weakAs<KXTNetworkReachability>();
  watch_ = PFRunLoop::main().watchFileDescriptor(netlink_, PFRunLoop::FdEvent::Readable, [weak] {
    auto self = weak.lock();
    if (!self || self->netlink_ < 0) return;
    // What changed does not matter: the answer is asked again.
    char buffer[8192];
    // The socket is non-blocking, so this reads until nothing is left and a burst of changes leads
    // to one question. A receive error, such as a full socket buffer, also ends the loop and the
    // answer is still asked.
    while (::recv(self->netlink_, buffer, sizeof buffer, 0) > 0) {
    }
    self->askAgain();
  });
}

void KXTNetworkReachability::unschedule() {
  if (!scheduled_) return;
  scheduled_ = false;
  // The watch goes before the descriptor is closed, since the closed number may soon belong to
  // another file.
  watch_.reset();
  if (netlink_ >= 0) ::close(netlink_);
  netlink_ = -1;
  // When called from the destructor, this object's own weak pointer can no longer be locked, so
  // the entry goes as an expired one; the pointer comparison serves an explicit unschedule.
  std::erase_if(scheduled(), [this](const auto& weak) {
    auto other = weak.lock();
    return !other || other.get() == this;
  });
}

void KXTNetworkReachability::askAgain() {
  // A block posted by answerMayHaveChanged may run after the object was unscheduled.
  if (!scheduled_) return;
  const bool now = answer()();
  // A route that vanishes and returns before the answer is asked again causes no call.
  if (now == reachable_) return;
  reachable_ = now;
  networkReachabilityLogger().info("The internet is %{public}@", now ? "reachable" : "not reachable");
  if (auto delegate = this->delegate())
    delegate->reachabilityDidChange(sharedAs<KXTNetworkReachability>());
}

void KXTNetworkReachability::setAnswer(Answer newAnswer) {
  PF_ASSERT_MAIN_THREAD();
  answer() = newAnswer ? std::move(newAnswer) : Answer(systemHasDefaultRoute);
  answerMayHaveChanged();
}

void KXTNetworkReachability::answerMayHaveChanged() {
  PF_ASSERT_MAIN_THREAD();
  for (const auto& weak : scheduled()) {
    // Posted rather than called, because a delegate may schedule or unschedule objects and so
    // change the list during this loop.
    PFRunLoop::main().performBlock([weak] {
      if (auto reachability = weak.lock()) reachability->askAgain();
    });
  }
}

std::string KXTNetworkReachability::description() const {
  return PFFormat("<%@: %p { %@ }>", className(), static_cast<const void*>(this),
                  !scheduled_ ? "not scheduled" : reachable_ ? "reachable" : "not reachable");
}
