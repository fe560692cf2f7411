/*
 * Gives tests a private home folder, bounded runs of the main loop, a notification counter and a
 * free port. The home travels through the environment variable LESSONARY_HOME, so it must exist
 * before code under test reads that variable. The waits drive the process-wide main loop, and the
 * idle wait alternates between it and the shared worker pool until both are quiet in one pass.
 */
#include "platform/foundation/testing/PFTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFWorkerPool.h"

PFTestHome::PFTestHome() {
  if (const char* old = std::getenv("LESSONARY_HOME")) {
    previous_ = old;
    // The flag keeps a variable that was set but empty apart from one that was not set, so the
    // destructor can restore either.
    hadPrevious_ = true;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "lessonary-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  // mkdtemp has replaced the X's in place, so pattern now holds the real path.
  path_ = pattern;
  setenv("LESSONARY_HOME", path_.c_str(), 1);
}

PFTestHome::~PFTestHome() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
  if (hadPrevious_) setenv("LESSONARY_HOME", previous_.c_str(), 1);
  else unsetenv("LESSONARY_HOME");
}

bool PFRunMainLoopUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
  return PFRunLoop::main().runUntil(predicate, timeoutSeconds);
}

bool PFRunMainLoopUntilIdle(double timeoutSeconds) {
  auto& loop = PFRunLoop::main();
  auto& pool = PFWorkerPool::shared();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    // The pool first: a worker's last act may be posting to the loop, which
    // the drain after it then runs; a quiet pool stays quiet unless the loop
    // hands it work, and a drain that ran nothing handed it none.
    const bool poolQuiet = pool.waitUntilIdle(0.002);
    const std::size_t ran = loop.runPending();
    if (poolQuiet && ran == 0) return true;
    // The deadline is checked after a full pass, so even a zero timeout makes one pass and can
    // succeed.
    if (std::chrono::steady_clock::now() > deadline) return false;
  }
}

// The block captures this and counts into this very object, so a copy of the counter would not see
// later notifications.
PFNotificationCounter::PFNotificationCounter(const std::string& name, const std::shared_ptr<PFObject>& object)
    : token_(PFNotificationCenter::defaultCenter().addObserverForName(name, object, nullptr,
                                                                      [this](const PFNotification&) { ++count; })) {}

// Binding to port 0, left by the zeroed address, makes the system choose; getsockname reads the
// choice back. The socket is closed so that the caller can bind the port itself.
unsigned short PFTestFreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}
