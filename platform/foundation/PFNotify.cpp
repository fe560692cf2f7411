#include "platform/foundation/PFNotify.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"

namespace PFNotify {
namespace {

// The file of a name: the state, then the number of posts so far.
struct Record {
  std::uint64_t state = 0;
  std::uint64_t posts = 0;
};

// Names become one file name: letters, digits, "-", "_" and "." (not first)
// stay, every other byte is written as %XX, so distinct names never share a file.
bool fileNameForName(std::string_view name, std::string* out) {
  if (name.empty()) return false;
  static const char* hex = "0123456789ABCDEF";
  std::string result;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || (c == '.' && i > 0);
    if (plain) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += hex[c >> 4];
      result += hex[c & 15];
    }
  }
  if (result.size() > 255) return false;
  *out = std::move(result);
  return true;
}

bool makeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Status pathForName(std::string_view name, std::string* path) {
  std::string file;
  if (!fileNameForName(name, &file)) return StatusInvalidName;
  const std::string run = PFPathByAppendingComponent(PFHomeDirectory(), "run");
  const std::string folder = directory();
  if (!makeFolder(PFHomeDirectory()) || !makeFolder(run) || !makeFolder(folder)) return StatusFailed;
  *path = PFPathByAppendingComponent(folder, file);
  return StatusOK;
}

// Reads the record under a lock, lets `change` edit it and, for a writer,
// writes it back when `change` answers true. Other processes use the same
// lock. Readers open the file read-only: closing a file opened for writing is
// itself an inotify event, and a reader must not wake the observers.
template <class F>
Status withRecord(const std::string& path, bool exclusive, F&& change) {
  const int fd = exclusive ? ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)
                           : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && !exclusive && errno == ENOENT) {
    Record none;
    change(none);  // a name nobody has posted or set yet
    return StatusOK;
  }
  if (fd < 0) return StatusFailed;
  Status status = StatusOK;
  if (::flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    status = StatusFailed;
  } else {
    Record record;
    const ssize_t n = ::pread(fd, &record, sizeof record, 0);
    if (n < 0) {
      status = StatusFailed;
    } else {
      if (n != static_cast<ssize_t>(sizeof record)) record = Record{};  // new or foreign file
      if (change(record) && exclusive && ::pwrite(fd, &record, sizeof record, 0) != static_cast<ssize_t>(sizeof record))
        status = StatusFailed;
    }
  }
  ::close(fd);
  return status;
}

struct Registration {
  std::string path;
  std::function<void(int)> handler;  // dispatch registrations only
  PFCancelableRef watch;
  std::uint64_t lastPosts = 0;
};

std::mutex gMutex;
std::map<int, std::shared_ptr<Registration>> gRegistrations;
int gNextToken = 1;

std::shared_ptr<Registration> registrationForToken(int token) {
  std::lock_guard lock(gMutex);
  auto it = gRegistrations.find(token);
  return it == gRegistrations.end() ? nullptr : it->second;
}

int addRegistration(std::shared_ptr<Registration> registration) {
  std::lock_guard lock(gMutex);
  const int token = gNextToken++;
  gRegistrations.emplace(token, std::move(registration));
  return token;
}

void deliver(int token) {
  auto registration = registrationForToken(token);
  if (!registration) return;
  Record record;
  if (withRecord(registration->path, false, [&](Record& r) {
        record = r;
        return false;
      }) != StatusOK)
    return;
  if (record.posts == registration->lastPosts) return;  // a state change, not a post
  registration->lastPosts = record.posts;
  std::function<void(int)> handler = registration->handler;
  if (handler) handler(token);
}

}  // namespace

std::string directory() {
  return PFPathByAppendingComponent(PFPathByAppendingComponent(PFHomeDirectory(), "run"), "notify");
}

Status post(std::string_view name) {
  std::string path;
  if (Status s = pathForName(name, &path)) return s;
  return withRecord(path, true, [](Record& r) {
    ++r.posts;
    return true;
  });
}

Status registerCheck(std::string_view name, int* token) {
  std::string path;
  if (Status s = pathForName(name, &path)) return s;
  auto registration = std::make_shared<Registration>();
  registration->path = path;
  *token = addRegistration(std::move(registration));
  return StatusOK;
}

Status registerDispatch(std::string_view name, std::function<void(int token)> handler, int* token) {
  PF_ASSERT_MAIN_THREAD();
  std::string path;
  if (Status s = pathForName(name, &path)) return s;
  // Create the file, so there is something to watch.
  if (Status s = withRecord(path, true, [](Record&) { return false; })) return s;
  auto registration = std::make_shared<Registration>();
  registration->path = path;
  registration->handler = std::move(handler);
  const int newToken = addRegistration(registration);
  // Watch first, then read the count: a post in between is delivered.
  auto watch = PFFileEventSource::watchPath(path, PFFileEventSource::Write, [newToken](std::uint32_t) { deliver(newToken); });
  if (!watch.ok()) {
    std::lock_guard lock(gMutex);
    gRegistrations.erase(newToken);
    return StatusFailed;
  }
  registration->watch = watch.value();
  Record record;
  withRecord(path, false, [&](Record& r) {
    record = r;
    return false;
  });
  registration->lastPosts = record.posts;
  *token = newToken;
  return StatusOK;
}

Status getState(int token, std::uint64_t* state) {
  auto registration = registrationForToken(token);
  if (!registration) return StatusInvalidToken;
  return withRecord(registration->path, false, [&](Record& r) {
    *state = r.state;
    return false;
  });
}

Status setState(int token, std::uint64_t state) {
  auto registration = registrationForToken(token);
  if (!registration) return StatusInvalidToken;
  return withRecord(registration->path, true, [&](Record& r) {
    r.state = state;
    return true;
  });
}

Status cancel(int token) {
  std::shared_ptr<Registration> registration;
  {
    std::lock_guard lock(gMutex);
    auto it = gRegistrations.find(token);
    if (it == gRegistrations.end()) return StatusInvalidToken;
    registration = std::move(it->second);
    gRegistrations.erase(it);
  }
  if (PFCancelableRef watch = std::move(registration->watch)) {
    if (PFIsMainThread()) watch->cancel();
    else PFDispatchMain([watch] { watch->cancel(); });
  }
  return StatusOK;
}

}  // namespace PFNotify
