// The far end of the two-process task benchmarks (bench/KestrixProcess_bench.cpp):
//   kxt-bench-peer echo <socket>    accepts one connection and writes back
//                                   every byte it reads (blocking calls: the
//                                   machine's limit for a round trip)
//   kxt-bench-peer server <socket>  a task server as the daemon runs one:
//                                   operations go through the default enqueue
//                                   (the shared background queue) and do their
//                                   work on the main thread
// Either prints "ready" on standard output once it listens; it ends with the
// benchmark process (SIGTERM from it, or the parent-death signal).
#include <sys/prctl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTTaskOperation.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTUnixSocketListener.h"

namespace {

int echo(const std::string& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ::unlink(path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) return 1;
  std::puts("ready");
  std::fflush(stdout);
  const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (peer < 0) return 1;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(peer, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t written = 0; written < n;) {
      const ssize_t w = ::write(peer, buffer + written, static_cast<std::size_t>(n - written));
      if (w <= 0) return 0;
      written += w;
    }
  }
  ::unlink(path.c_str());
  return 0;
}

// A handler as the daemon's are: its body runs on the main thread.
class MainThreadOperation : public KXTTaskOperation {
 public:
  using KXTTaskOperation::KXTTaskOperation;
  bool startsOnMainThread() const override { return true; }

 protected:
  void main() override {
    auto self = sharedAs<MainThreadOperation>();
    PFRunLoop::main().performBlock([self] { self->endOperationWithResultObject(nullptr); });
  }
};

class Delegate : public KXTTaskServerDelegate {
 public:
  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef*) override {
    return std::make_shared<MainThreadOperation>(request);
  }
};

int server(const std::string& path) {
  auto server = std::make_shared<KXTTaskServer>();
  auto delegate = std::make_shared<Delegate>();  // held weakly by the server
  server->setDelegate(delegate);
  PFErrorRef error;
  auto listener = KXTUnixSocketListener::listenAtPath(
      path, [&](std::shared_ptr<KXTRemoteTransport> t) { server->connectWithClientTransport(t); }, &error);
  if (!listener) return 1;
  std::puts("ready");
  std::fflush(stdout);
  PFRunLoop::main().run();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  const std::string role = argv[1];
  if (role == "echo") return echo(argv[2]);
  if (role == "server") return server(argv[2]);
  return 2;
}
