// Round trips of an empty task request over the Unix-domain transport, next
// to a raw echo of a frame of the same size over a socket pair, both driven
// by the main loop. The task benchmarks report their rate relative to the raw
// echo ("vs_raw_echo"); the goal is at least a third.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"
#include "platform/foundation/PFRunLoopAsio.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"

namespace {

// Carries the raw echo's round trips per second over to the task benchmark, which divides by it.
// The raw echo is registered first, so it has run by then. The value stays 0 when a filter leaves
// it out, and no ratio is reported.
double gRawEchoRate = 0;

// Read from a monotonic clock, so setting the system time can't distort an interval. Only the
// difference of two readings means anything.
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The size of the frame an empty request travels in.
std::size_t requestFrameSize() {
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<KXTTaskRequest>(), nullptr);
  // An archive of 100 bytes gives a frame of 123. When archiving yields nothing, the size falls
  // back to 23.
  return 4 + 19 + (archive ? archive->size() : 0);
}

void BM_KestrixRawEchoSocketPair(benchmark::State& state) {
  auto& io = PFRunLoopIOContext();
  asio::local::stream_protocol::socket a(io), b(io);
  asio::local::connect_pair(a, b);
  const std::size_t size = requestFrameSize();
  // Allocated once, before the clock starts. All three have the same length, so each read
  // completes exactly when one whole frame is in.
  std::vector<std::uint8_t> out(size, 1), echo(size), back(size);
  const double start = seconds();
  for (auto _ : state) {
    bool done = false;
    // These calls only start the transfers. Their handlers run once the main loop turns in
    // runUntil below.
    asio::async_write(a, asio::buffer(out), [](const asio::error_code&, std::size_t) {});
    asio::async_read(b, asio::buffer(echo), [&](const asio::error_code&, std::size_t) {
      // Sent only after the whole frame has arrived. The buffer is free for the next round,
      // because that starts after the other end has read all of this one.
      asio::async_write(b, asio::buffer(echo), [](const asio::error_code&, std::size_t) {});
    });
    asio::async_read(a, asio::buffer(back), [&](const asio::error_code&, std::size_t) { done = true; });
    PFRunLoop::main().runUntil([&] { return done; }, 10);
  }
  const double elapsed = seconds() - start;
  gRawEchoRate = static_cast<double>(state.iterations()) / elapsed;
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_KestrixRawEchoSocketPair)->UseRealTime();

// Ends at once, on the main thread, as the daemon's handlers do their work.
class EmptyOperation : public KXTTaskOperation {
 public:
  using KXTTaskOperation::KXTTaskOperation;
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override { endOperationWithResultObject(nullptr); }
};

class BenchDelegate : public KXTTaskServerDelegate {
 public:
  // Set before the server gets this delegate, so it doesn't change while requests arrive.
  bool queued = false;
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef*) override {
    return std::make_shared<EmptyOperation>(request);
  }
  void serverClientSessionEnqueueOperation(const std::shared_ptr<KXTTaskServer>& server,
                                           const std::shared_ptr<KXTTaskSession>& session,
                                           const std::shared_ptr<KXTTaskOperation>& operation) override {
    // Queued operations take the base class's way. The others start right here, inside the
    // server's callback, with no queue in between.
    if (queued)
      KXTTaskServerDelegate::serverClientSessionEnqueueOperation(server, session, operation);
    else
      operation->start();
  }
};

class ConnectedDelegate : public KXTTaskClientDelegate {
 public:
  bool connected = false;
  void clientDidConnect(const std::shared_ptr<KXTTaskClient>&) override { connected = true; }
};

// queued = 0: both ends start operations on the main loop; 1: both go
// through the shared background queue, as the daemon and its apps do.
void BM_KestrixTaskRoundTripUnix(benchmark::State& state) {
  const bool queued = state.range(0) != 0;
  const char* home = std::getenv("TMPDIR");
  // The process id keeps benchmarks running side by side off each other's socket: without TMPDIR,
  // process 4242 listens at /tmp/kxt-bench-4242.sock.
  const std::string path = std::string(home ? home : "/tmp") + "/kxt-bench-" + std::to_string(::getpid()) + ".sock";
  auto server = std::make_shared<KXTTaskServer>();
  auto delegate = std::make_shared<BenchDelegate>();
  delegate->queued = queued;
  server->setDelegate(delegate);
  PFErrorRef error;
  // Must be listening before the client dials the path below. The callback uses the local server
  // by reference, so the listener is invalidated before this function returns.
  auto listener = KXTUnixSocketListener::listenAtPath(
      path, [&](std::shared_ptr<KXTRemoteTransport> t) { server->connectWithClientTransport(t); }, &error);
  if (!listener) {
    state.SkipWithError("cannot listen");
    return;
  }
  auto client = std::make_shared<KXTTaskClient>();
  auto clientDelegate = std::make_shared<ConnectedDelegate>();
  client->setDelegate(clientDelegate);
  KXTRemoteTransport::connectToUnixSocketAtPath(path, [&](std::shared_ptr<KXTRemoteTransport> t, PFErrorRef) {
    if (t) client->connectWithTransport(t);
  });
  // Connecting is finished before the clock starts, so the rate covers requests alone.
  PFRunLoop::main().runUntil([&] { return clientDelegate->connected; }, 10);
  auto request = std::make_shared<KXTTaskRequest>();
  const double start = seconds();
  for (auto _ : state) {
    auto op = client->prepareTaskOperationForRequest(request);
    if (queued)
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
    else
      op->start();
    // The answer comes back over the socket, so the main loop has to turn even when the operation
    // was started directly.
    PFRunLoop::main().runUntil([&] { return op->isFinished(); }, 10);
    if (op->error()) {
      // Marking the error doesn't leave the loop, hence the break. The teardown below still runs.
      state.SkipWithError("request failed");
      break;
    }
  }
  const double rate = static_cast<double>(state.iterations()) / (seconds() - start);
  state.SetItemsProcessed(state.iterations());
  // With 60000 raw echoes and 24000 requests per second this reports 0.4, above the goal of a
  // third.
  if (gRawEchoRate > 0) state.counters["vs_raw_echo"] = rate / gRawEchoRate;
  client->invalidate();
  listener->invalidate();
  server->invalidate();
  // Lets what the invalidations left on the loop run while the objects above still exist.
  PFRunLoop::main().runPending();
}
// Wall time is the measure, since with 1 part of the work runs off the main thread and its CPU
// time would miss it.
BENCHMARK(BM_KestrixTaskRoundTripUnix)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace

namespace {
// What one round trip spends on the request's archive (write and read).
void BM_KestrixRequestArchiveRoundTrip(benchmark::State& state) {
  auto request = std::make_shared<KXTTaskRequest>();
  for (auto _ : state) {
    auto data = PFKeyedArchiver::archivedDataWithRootObject(request, nullptr);
    auto back = PFKeyedUnarchiver::unarchiveObjectOfClass<KXTTaskRequest>(*data, nullptr);
    // Keeps the compiler from dropping the otherwise unused result.
    benchmark::DoNotOptimize(back);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KestrixRequestArchiveRoundTrip);
}  // namespace
