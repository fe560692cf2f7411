// Device connections over TCP loopback, secured with TLS 1.3 (certificates
// both ways, from the keychain layer) against plain TCP: connections made
// per second (dial, accept, handshake and trust evaluation until both ends
// report transportDidConnect), and an empty request's round trip over one
// connection. The TLS benchmarks report their rate relative to plain TCP
// ("vs_plain").
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/KestrixAnsweringAtOnce.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTRemoteConnection.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTCPListener.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/lessonarykit/keychain/LSKIdentity.h"
#include "platform/lessonarykit/keychain/LSKIdentityConfiguration.h"
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"

namespace {

// Reads the steady clock, which system time changes don't move; a single value has no meaning,
// only the difference of two.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Identities {
  LSKIdentityRef teacher = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("leader: bench"));
  LSKIdentityRef student = LSKIdentity::makeIdentityWithConfiguration(LSKIdentityConfiguration("member: bench"));
};

// Made on the first call and kept until the process ends. Both benchmarks call this before they
// take their start time, so that creating the identities doesn't count in the first secure run.
const Identities& identities() {
  static const Identities made;
  return made;
}

// Counts the transports that report connected.
class Connected : public KXTTransportDelegate {
 public:
  // One object hears from both ends of a link, so a full connection adds 2. The count runs on over
  // the link's life; connect() compares it with its value on entry.
  int count = 0;
  // Not reset either: after one interruption, each later connect() on the same link returns false.
  int failures = 0;
  void transportDidConnect(const std::shared_ptr<KXTRemoteTransport>&) override { ++count; }
  void transportDidInterruptWithError(const std::shared_ptr<KXTRemoteTransport>&, const PFErrorRef&) override {
    ++failures;
  }
};

// Both ends of one connection in this process: the teacher accepts (the
// TLS server, a task client), the student dials (the TLS client, a task
// server).
class Link {
 public:
  // Port 0 lets the system pick a free port, which connect() reads back from the listener. The
  // callback holds a bare `this`, so a Link must stay at one address while it listens.
  explicit Link(bool secure) : secure_(secure) {
    listener_ = KXTTCPListener::listenForConnectionsOnAddressPort(
        "127.0.0.1", 0, nullptr,
        [this](std::shared_ptr<KXTRemoteConnection> connection) {
          // Policies and certificates are set while the connection is still bare, before a
          // transport is built on it and resumed.
          if (secure_) {
            connection->setTrustPolicies(LSKTrustEvaluationPolicies::defaultPoliciesForClientEvaluation());
            connection->secureUsingServerIdentityTrustedCertificates(identities().teacher,
                                                                     {identities().student->certificate()});
          }
          accepted_ = KXTRemoteTransport::transportWithConnection(connection);
          // The delegate goes in before resume(), so that the report connect() waits for has a
          // receiver.
          accepted_->setDelegate(delegate_);
          accepted_->resume();
        },
        nullptr);
  }
  ~Link() {
    if (listener_) listener_->invalidate();
  }
  bool listening() const { return listener_ != nullptr; }

  // Dials, and runs the loop until both ends are connected.
  bool connect() {
    // The third connect() on a link, for example, enters with a count of 4 and waits for 6.
    const int before = delegate_->count;
    // Drops the previous pair, so that accepted() and dialled() can't hand out ends of an earlier
    // connection.
    dialled_.reset();
    accepted_.reset();
    KXTRemoteConnection::connectToHostPort("127.0.0.1", listener_->port(), nullptr,
                                           [this](std::shared_ptr<KXTRemoteConnection> connection, PFErrorRef) {
                                             // A failed dial changes neither counter, so connect()
                                             // then returns false only when its wait runs out.
                                             if (!connection) return;
                                             if (secure_)
                                               connection->secureUsingClientIdentityAnchorCertificates(
                                                   identities().student, {identities().teacher->certificate()});
                                             dialled_ = KXTRemoteTransport::transportWithConnection(connection);
                                             dialled_->setDelegate(delegate_);
                                             dialled_->resume();
                                           });
    // An interruption ends the wait early; the second test then turns that into false.
    return PFRunLoop::main().runUntil([&] { return delegate_->count == before + 2 || delegate_->failures > 0; }, 10) &&
           delegate_->failures == 0;
  }

  const std::shared_ptr<KXTRemoteTransport>& accepted() const { return accepted_; }
  const std::shared_ptr<KXTRemoteTransport>& dialled() const { return dialled_; }
  // The pointers stay set after this; the next connect() clears them.
  void close() {
    if (accepted_) accepted_->invalidate();
    if (dialled_) dialled_->invalidate();
  }

 private:
  bool secure_;
  std::shared_ptr<Connected> delegate_ = std::make_shared<Connected>();
  std::shared_ptr<KXTTCPListener> listener_;
  std::shared_ptr<KXTRemoteTransport> accepted_;
  std::shared_ptr<KXTRemoteTransport> dialled_;
};

// Zero until the plain run has stored its rate. Arg(0) is registered ahead of Arg(1) for that
// reason; when only the TLS run is selected, "vs_plain" is left out. With 2000 plain and 500 TLS
// connections a second it reads 0.25.
double gPlainConnectRate = 0;
double gPlainRoundTripRate = 0;

// secure = 0: plain TCP; 1: TLS.
void BM_KestrixDeviceConnect(benchmark::State& state) {
  const bool secure = state.range(0) != 0;
  identities();
  Link link(secure);
  if (!link.listening()) return state.SkipWithError("cannot listen");
  const double start = seconds();
  for (auto _ : state) {
    if (!link.connect()) {
      state.SkipWithError("connection failed");
      break;
    }
    // Inside the timed loop, so the figure includes closing both ends.
    link.close();
  }
  const double rate = static_cast<double>(state.iterations()) / (seconds() - start);
  state.SetItemsProcessed(state.iterations());
  if (!secure) gPlainConnectRate = rate;
  else if (gPlainConnectRate > 0) state.counters["vs_plain"] = rate / gPlainConnectRate;
  // Runs what closing left on the main loop while `link`, which the callbacks point to, still
  // exists.
  PFRunLoop::main().runPending();
}
// Wall time decides the iteration count, since much of a round may be spent waiting in the loop
// rather than on the CPU.
BENCHMARK(BM_KestrixDeviceConnect)->Arg(0)->Arg(1)->UseRealTime();

using Serving = lessonary_bench::AnsweringAtOnce;

class ClientConnected : public KXTTaskClientDelegate {
 public:
  bool connected = false;
  void clientDidConnect(const std::shared_ptr<KXTTaskClient>&) override { connected = true; }
};

// The teacher's task client asks, the student's task server answers; both
// start operations on the main loop, so the figure is the connection's.
void BM_KestrixDeviceEmptyRoundTrip(benchmark::State& state) {
  const bool secure = state.range(0) != 0;
  identities();
  Link link(secure);
  if (!link.listening() || !link.connect()) return state.SkipWithError("cannot connect");
  // Held here for the whole run, as a task server keeps only a weak hold on its delegate.
  auto serving = std::make_shared<Serving>();
  auto server = std::make_shared<KXTTaskServer>();
  server->setDelegate(serving);
  // The roles cross over: the end that dialled serves, and the end that accepted sends the
  // requests.
  server->connectWithClientTransport(link.dialled());
  auto client = std::make_shared<KXTTaskClient>();
  auto clientDelegate = std::make_shared<ClientConnected>();
  client->setDelegate(clientDelegate);
  client->connectWithTransport(link.accepted());
  if (!PFRunLoop::main().runUntil([&] { return clientDelegate->connected; }, 10))
    return state.SkipWithError("no welcome");
  // One request object serves every iteration; only the operation is new each time. The clock
  // starts after the welcome, so the handshake stays out of this figure.
  auto request = std::make_shared<KXTTaskRequest>();
  const double start = seconds();
  for (auto _ : state) {
    auto operation = client->prepareTaskOperationForRequest(request);
    operation->start();
    // The next request starts only after this one has finished, so the rate is the inverse of the
    // latency: 10000 a second means 100 microseconds per round trip.
    PFRunLoop::main().runUntil([&] { return operation->isFinished(); }, 10);
    if (operation->error()) {
      state.SkipWithError("request failed");
      break;
    }
  }
  const double rate = static_cast<double>(state.iterations()) / (seconds() - start);
  state.SetItemsProcessed(state.iterations());
  if (!secure) gPlainRoundTripRate = rate;
  else if (gPlainRoundTripRate > 0) state.counters["vs_plain"] = rate / gPlainRoundTripRate;
  // The task client and server go before the transports they run on, and the loop then runs what
  // is pending while all of them are still alive.
  client->invalidate();
  server->invalidate();
  link.close();
  PFRunLoop::main().runPending();
}
BENCHMARK(BM_KestrixDeviceEmptyRoundTrip)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
