#include "platform/lessonarykit/LSKLogStateHandler.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFRunLoop.h"

namespace {

struct Handler {
  std::string title;
  LSKStateQueue queue;
  LSKStateBlock block;
};

struct Registry {
  std::mutex mutex;
  LSKLogStateHandle nextHandle = 1;
  std::map<LSKLogStateHandle, std::shared_ptr<Handler>> handlers;  // ordered by handle: order of adding
};

Registry& registry() {
  static auto* r = new Registry;  // never destroyed: handlers may be removed during exit
  return *r;
}

const PFLogger& logStateHandlerLogger() {
  static const PFLogger log("com.vorel.lessonary", "StateDump");
  return log;
}

bool stillRegistered(LSKLogStateHandle handle) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  return r.handlers.count(handle) != 0;
}

// Self-pipe for SIGUSR1. The write end is the only thing the signal handler touches.
int gSignalPipe[2] = {-1, -1};

void handleSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // Non-blocking: when the pipe is full a dump is already pending.
  [[maybe_unused]] ssize_t n = write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

void installSignalHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      logStateHandlerLogger().error("Failed to create the state dump signal pipe: errno %d", errno);
      return;
    }
    // The watch lives as long as the process, like the main loop itself.
    static auto* watch = new PFCancelableRef(
        PFRunLoop::main().watchFileDescriptor(gSignalPipe[0], PFRunLoop::FdEvent::Readable, [] {
          // Readiness alone is no signal: the main loop may report a
          // descriptor number ready that an earlier, closed descriptor left
          // in its poller. Only a byte the handler wrote asks for a dump.
          char buffer[64];
          bool signalled = false;
          while (read(gSignalPipe[0], buffer, sizeof buffer) > 0) signalled = true;
          if (signalled) LSKLogWriteStateDumps();
        }));
    (void)watch;
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (sigaction(SIGUSR1, &action, nullptr) != 0)
      logStateHandlerLogger().error("Failed to install the state dump signal handler: errno %d", errno);
  });
}

}  // namespace

LSKStateQueue LSKLogMainQueue() {
  return [](std::function<void()> block) { PFRunLoop::main().performBlock(std::move(block)); };
}

LSKLogStateHandle LSKLogAddStateHandler(LSKStateQueue queue, std::string title, LSKStateBlock block) {
  PF_PARAMETER_ASSERT(queue);
  PF_PARAMETER_ASSERT(block);
  installSignalHandler();
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  const LSKLogStateHandle handle = r.nextHandle++;
  r.handlers.emplace(handle, std::make_shared<Handler>(Handler{std::move(title), std::move(queue), std::move(block)}));
  return handle;
}

void LSKLogRemoveStateHandler(LSKLogStateHandle handle) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  r.handlers.erase(handle);
}

void LSKLogCopyStateDumps(std::function<void(std::vector<LSKStateDump>)> completion) {
  std::vector<std::pair<LSKLogStateHandle, std::shared_ptr<Handler>>> handlers;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    handlers.assign(r.handlers.begin(), r.handlers.end());
  }
  // Results are gathered on the main thread; a handler removed before its
  // block runs contributes nothing.
  struct Collection {
    std::vector<std::optional<LSKStateDump>> dumps;
    std::size_t outstanding = 0;
    std::function<void(std::vector<LSKStateDump>)> completion;
    void finish() {
      std::vector<LSKStateDump> result;
      for (auto& d : dumps)
        if (d) result.push_back(std::move(*d));
      completion(std::move(result));
    }
  };
  auto collection = std::make_shared<Collection>();
  collection->dumps.resize(handlers.size());
  collection->outstanding = handlers.size();
  collection->completion = std::move(completion);
  if (handlers.empty()) {
    PFRunLoop::main().performBlock([collection] { collection->finish(); });
    return;
  }
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    // Named copies, not a structured binding: clang 14 cannot capture those.
    const auto handle = handlers[i].first;
    const auto handler = handlers[i].second;
    handler->queue([collection, i, handle, handler] {
      std::optional<LSKStateDump> dump;
      if (stillRegistered(handle)) dump = LSKStateDump{handler->title, handler->block()};
      PFRunLoop::main().performBlock([collection, i, dump = std::move(dump)]() mutable {
        collection->dumps[i] = std::move(dump);
        if (--collection->outstanding == 0) collection->finish();
      });
    });
  }
}

void LSKLogWriteStateDumps() {
  LSKLogCopyStateDumps([](std::vector<LSKStateDump> dumps) {
    for (const auto& dump : dumps)
      logStateHandlerLogger().info("State of %{public}@: %{public}@", dump.title, PFValue(dump.state).description());
  });
}
