#pragma once
// The accept loop both socket listeners share. For the .cpp files of this
// layer only.
//
// - While the listener's budget is used up, it stops accepting; new peers
//   wait in the kernel's backlog until a connection ends, or, on a
//   Unix-domain listener, until the oldest connection that has sent nothing
//   is closed to make room for the one that waits. A TCP listener's
//   budget is the connection limit (kept below the descriptor limit) for
//   every connection but the Unix-domain ones; a Unix-domain listener's is
//   maximumLocalConnections of its own, which network peers never use up.
// - Out of descriptors or memory (EMFILE, ENFILE, ENOBUFS, ENOMEM), it waits
//   before accepting again, from 50 ms doubling to 1 s, until an accept
//   succeeds; any failure is logged at most once a second, with a count of
//   the ones not logged.

#include <asio.hpp>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFRunLoopAsio.h"
#include "platform/kestrix/KXTConnectionLimits.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/detail/KXTConnectionCount.h"

namespace kxt_detail {

const PFLogger& transportLogger();

// The pacing part, apart from Asio so that it is plain to follow.
class AcceptPacing {
 public:
  static constexpr double kFirstDelay = 0.05;
  static constexpr double kLongestDelay = 1.0;
  static constexpr double kLogInterval = 1.0;

  explicit AcceptPacing(std::string what) : what_(std::move(what)) {}
  // Seconds to wait before the next accept after a failure (0: at once).
  double delayAfterFailure(int code, const std::string& message);
  void didAccept() { delay_ = 0; }

 private:
  std::string what_;
  double delay_ = 0;
  double lastLog_ = -1e300;
  long unlogged_ = 0;
};

template <class Protocol>
class AcceptLoop : public std::enable_shared_from_this<AcceptLoop<Protocol>> {
 public:
  using Acceptor = typename Protocol::acceptor;
  using Socket = typename Protocol::socket;

  AcceptLoop(Acceptor& acceptor, std::string what, std::function<void(Socket)> onSocket)
      : acceptor_(acceptor), pacing_(std::move(what)), onSocket_(std::move(onSocket)) {}

  void acceptNext() {
    if (stopped_ || waiting_) return;
    std::weak_ptr<AcceptLoop> weak = this->shared_from_this();
    if (budgetIsUsedUp()) return waitForRoom();
    waiting_ = true;
    acceptor_.async_accept([weak](const asio::error_code& ec, Socket socket) {
      auto self = weak.lock();
      if (!self || self->stopped_) return;
      self->waiting_ = false;
      if (ec) {
        if (ec == asio::error::operation_aborted) return;
        const double delay = self->pacing_.delayAfterFailure(ec.value(), ec.message());
        if (delay <= 0) return self->acceptNext();
        self->waiting_ = true;
        self->retry_ = PFRunLoop::main().scheduleTimer(delay, [weak] {
          if (auto again = weak.lock()) {
            again->waiting_ = false;
            again->acceptNext();
          }
        });
        return;
      }
      self->pacing_.didAccept();
      self->onSocket_(std::move(socket));
      self->acceptNext();
    });
  }

  void stop() {
    stopped_ = true;
    retry_.reset();
  }

  static constexpr bool kIsLocal = std::is_same_v<Protocol, asio::local::stream_protocol>;

  static bool budgetIsUsedUp() {
    const auto& limits = KXTConnectionLimits::processLimits();
    const std::size_t local = localConnectionCount();
    if constexpr (kIsLocal) {
      return local >= limits.maximumLocalConnectionsForDescriptorLimit();
    } else {
      const std::size_t all = KXTRemoteTransport::openConnectionCount();
      return all - std::min(all, local) >= limits.maximumConnectionsForDescriptorLimit();
    }
  }

 private:
  // Until a connection ends; for a local listener also until a peer waits
  // in the backlog, when the oldest connection that never spoke makes room
  // for it. Each wait has its turn number: whichever comes first ends it.
  void waitForRoom() {
    waiting_ = true;
    const std::uint64_t turn = ++waitTurn_;
    std::weak_ptr<AcceptLoop> weak = this->shared_from_this();
    KXTRemoteTransport::performAfterNextConnectionEnds([weak, turn] {
      if (auto self = weak.lock()) self->endWait(turn);
    });
    if constexpr (kIsLocal) {
      acceptor_.async_wait(Acceptor::wait_read, [weak, turn](const asio::error_code& ec) {
        if (ec) return;
        if (auto self = weak.lock()) self->peerIsWaiting(turn);
      });
    }
  }

  void peerIsWaiting(std::uint64_t turn, int lookedBefore = 0) {
    // A few turns are enough to read what a connection's peer has sent.
    constexpr int kTurnsToReadWhatCame = 16;
    if (stopped_ || turn != waitTurn_) return;
    if (budgetIsUsedUp()) {
      switch (closeOldestSilentLocalConnection()) {
        case SilentConnectionClosing::Closed:
          return;  // its place comes free once its end is read: the wait for an end sees to it
        case SilentConnectionClosing::Pending: {
          // What they sent is read on this turn; then they have spoken or not.
          if (lookedBefore == kTurnsToReadWhatCame) return;  // the end of a connection makes room
          std::weak_ptr<AcceptLoop> weak = this->shared_from_this();
          PFRunLoop::main().performBlock([weak, turn, lookedBefore] {
            if (auto self = weak.lock()) self->peerIsWaiting(turn, lookedBefore + 1);
          });
          return;
        }
        case SilentConnectionClosing::None:
          return;  // every place is held by a peer that spoke: the end of one makes room
      }
    }
    endWait(turn);
  }

  void endWait(std::uint64_t turn) {
    if (stopped_ || turn != waitTurn_) return;
    ++waitTurn_;
    waiting_ = false;
    acceptNext();
  }

  Acceptor& acceptor_;
  AcceptPacing pacing_;
  std::function<void(Socket)> onSocket_;
  PFCancelableRef retry_;
  bool waiting_ = false;
  bool stopped_ = false;
  std::uint64_t waitTurn_ = 0;
};

}  // namespace kxt_detail
