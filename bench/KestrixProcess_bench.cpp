// Task round trips between two processes, as the tool and the daemon make
// them, against the machine's limit: a raw echo of a frame of the same size
// by a second process. The far end is kxt-bench-peer (KestrixBenchPeer.cpp):
// a blocking echo, or a task server whose operations go through the default
// enqueue and run their bodies on the main thread. Client operations start
// directly (0) or through the shared background queue (1). The task runs
// report their rate relative to the raw echo ("vs_raw_echo"; the goal is at
// least a third).
#include <benchmark/benchmark.h>

#if defined(KXT_BENCH_PEER_PATH)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFRunLoopAsio.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskRequest.h"

extern char** environ;

namespace {

double gRawEchoRate = 0;

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::size_t requestFrameSize() {
  auto archive = PFKeyedArchiver::archivedDataWithRootObject(std::make_shared<KXTTaskRequest>(), nullptr);
  return 4 + 19 + (archive ? archive->size() : 0);
}

// The peer, started with `role` on a fresh socket path; running once it
// said "ready".
class Peer {
 public:
  explicit Peer(const char* role) {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp ? tmp : "/tmp") + "/kxt-bench-peer-" + std::to_string(::getpid()) + ".sock";
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string program = KXT_BENCH_PEER_PATH;
    std::string roleArgument = role;
    char* argv[] = {program.data(), roleArgument.data(), path_.data(), nullptr};
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char line[16] = {};
    ready_ = pid_ > 0 && ::read(out[0], line, sizeof line - 1) > 0 && std::string(line).starts_with("ready");
    ::close(out[0]);
  }
  ~Peer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::unlink(path_.c_str());
  }
  bool ready() const { return ready_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

void BM_KestrixRawEchoTwoProcesses(benchmark::State& state) {
  Peer peer("echo");
  if (!peer.ready()) return state.SkipWithError("the peer did not start");
  auto& io = PFRunLoopIOContext();
  asio::local::stream_protocol::socket socket(io);
  asio::error_code ec;
  socket.connect(asio::local::stream_protocol::endpoint(peer.path()), ec);
  if (ec) return state.SkipWithError("cannot connect to the peer");
  const std::size_t size = requestFrameSize();
  std::vector<std::uint8_t> out(size, 1), back(size);
  const double start = seconds();
  for (auto _ : state) {
    bool done = false;
    asio::async_write(socket, asio::buffer(out), [](const asio::error_code&, std::size_t) {});
    asio::async_read(socket, asio::buffer(back), [&](const asio::error_code&, std::size_t) { done = true; });
    PFRunLoop::main().runUntil([&] { return done; }, 10);
  }
  gRawEchoRate = static_cast<double>(state.iterations()) / (seconds() - start);
  state.SetItemsProcessed(state.iterations());
  state.counters["frame_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_KestrixRawEchoTwoProcesses)->UseRealTime();

class ConnectedDelegate : public KXTTaskClientDelegate {
 public:
  bool connected = false;
  void clientDidConnect(const std::shared_ptr<KXTTaskClient>&) override { connected = true; }
};

void BM_KestrixTaskRoundTripTwoProcesses(benchmark::State& state) {
  const bool queued = state.range(0) != 0;
  Peer peer("server");
  if (!peer.ready()) return state.SkipWithError("the peer did not start");
  auto client = std::make_shared<KXTTaskClient>();
  auto delegate = std::make_shared<ConnectedDelegate>();
  client->setDelegate(delegate);
  KXTRemoteTransport::connectToUnixSocketAtPath(peer.path(), [&](std::shared_ptr<KXTRemoteTransport> t, PFErrorRef) {
    if (t) client->connectWithTransport(t);
  });
  if (!PFRunLoop::main().runUntil([&] { return delegate->connected; }, 10))
    return state.SkipWithError("cannot connect to the peer");
  auto request = std::make_shared<KXTTaskRequest>();
  const double start = seconds();
  for (auto _ : state) {
    auto op = client->prepareTaskOperationForRequest(request);
    if (queued)
      KXTOperationQueue::lsk_backgroundQueue()->addOperation(op);
    else
      op->start();
    PFRunLoop::main().runUntil([&] { return op->isFinished(); }, 10);
    if (op->error()) {
      state.SkipWithError(("request failed: " + op->error()->verboseDescription()).c_str());
      break;
    }
  }
  const double rate = static_cast<double>(state.iterations()) / (seconds() - start);
  state.SetItemsProcessed(state.iterations());
  if (gRawEchoRate > 0) state.counters["vs_raw_echo"] = rate / gRawEchoRate;
  client->invalidate();
  PFRunLoop::main().runPending();
}
BENCHMARK(BM_KestrixTaskRoundTripTwoProcesses)->Arg(0)->Arg(1)->UseRealTime();

}  // namespace
#endif
