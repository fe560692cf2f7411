#pragma once
// Whether the internet can be reached, and when that changes. On this
// system the answer is whether a usable default route exists (IPv4 or IPv6,
// not a reject route, not on the loopback interface); once scheduled, every
// change of the routing table (netlink) asks again and the delegate hears of
// a changed answer on the main loop. Tests replace the answer for the whole
// process. Main thread.

#include <functional>
#include <memory>
#include <string_view>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFObject.h"

class KXTNetworkReachability;

class KXTNetworkReachabilityDelegate {
 public:
  virtual ~KXTNetworkReachabilityDelegate() = default;
  // isReachable() now differs from what it was.
  virtual void reachabilityDidChange(const std::shared_ptr<KXTNetworkReachability>& reachability) = 0;
};

class KXTNetworkReachability : public PFObject {
 public:
  using Answer = std::function<bool()>;

  static std::shared_ptr<KXTNetworkReachability> reachabilityForInternetConnection();
  ~KXTNetworkReachability() override;

  // The last answer of a scheduled object; asked afresh when not scheduled.
  bool isReachable() const;

  std::shared_ptr<KXTNetworkReachabilityDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<KXTNetworkReachabilityDelegate> delegate) { delegate_ = std::move(delegate); }

  // Starts watching for changes on the main run loop; the answer is asked
  // now. Scheduling twice does nothing.
  void scheduleInMainRunLoop();
  void unschedule();
  bool isScheduled() const { return scheduled_; }

  // Replaces where every reachability of the process gets its answer from
  // (nothing: the system's routes again). Then, like answerMayHaveChanged,
  // has the scheduled ones ask again on a later turn.
  static void setAnswer(Answer answer);
  static void answerMayHaveChanged();

  // Whether route tables in the form of /proc/net/route and
  // /proc/net/ipv6_route hold a usable default route.
  static bool routeTablesHaveDefaultRoute(std::string_view ipv4Routes, std::string_view ipv6Routes);

  std::string description() const override;

  KXTNetworkReachability() = default;

 private:
  void askAgain();
  std::weak_ptr<KXTNetworkReachabilityDelegate> delegate_;
  bool scheduled_ = false;
  bool reachable_ = false;
  PFCancelableRef watch_;
  int netlink_ = -1;
};
