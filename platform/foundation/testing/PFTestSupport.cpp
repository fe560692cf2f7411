#include "platform/foundation/testing/PFTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFRunLoop.h"

PFTestHome::PFTestHome() {
  if (const char* old = std::getenv("LESSONARY_HOME")) {
    previous_ = old;
    hadPrevious_ = true;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "lessonary-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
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

PFNotificationCounter::PFNotificationCounter(const std::string& name, const std::shared_ptr<PFObject>& object)
    : token_(PFNotificationCenter::defaultCenter().addObserverForName(name, object, nullptr,
                                                                      [this](const PFNotification&) { ++count; })) {}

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
