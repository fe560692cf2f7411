#include "platform/lessonarykit/discovery/LSKFileDiscoveryBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <set>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/desktop/LSKSystemInfo.h"
#include "platform/lessonarykit/discovery/LSKDiscoveryFile.h"
#include "platform/lessonarykit/discovery/LSKNetServicesError.h"
#include "platform/lessonarykit/discovery/LSKServiceNames.h"

namespace {


constexpr const char* kSuffix = ".service";
constexpr int kMaximumNameAttempts = 64;

bool hasSuffix(const std::string& name, const std::string& suffix) {
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

PFValue::Dictionary posixFailure(long code, const std::string& what, int err, const std::string& path) {
  return LSKNetServicesErrorDictionary(code, what, PFFileError(err, path));
}

bool ensureFolder(const std::string& folder, PFValue::Dictionary* failure) {
  PFErrorRef error;
  if (PFFileManager::defaultManager().createDirectoryAtPath(folder, true, 0700, &error)) return true;
  *failure = LSKNetServicesErrorDictionary(LSKNetServicesUnknownError,
                                           "The discovery folder could not be made: " + folder, error);
  return false;
}

bool writeAll(int fd, const PFData& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A hidden, locked temporary file in `folder` holding `data`; -1 on failure
// (errno kept).
int writeLockedTemporary(const std::string& folder, const PFData& data, std::string* temporaryPath) {
  static unsigned long counter = 0;
  auto random = PFSecureRandomBytes(8);
  const std::string unique = random.ok() ? PFHexEncode(random.value())
                                         : PFFormat("%d-%lu", static_cast<int>(::getpid()), ++counter);
  *temporaryPath = PFPathByAppendingComponent(folder, ".publication.tmp-" + unique);
  const int fd = ::open(temporaryPath->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (!writeAll(fd, data) || ::fsync(fd) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno;
    ::unlink(temporaryPath->c_str());
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Whether the file at `path` is held by a live publisher (its lock taken).
// A missing file is not.
bool isHeld(int fd) { return ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK; }

// Removes the file at `path` when its publisher has gone; answers whether
// the place is free now.
bool removeIfAbandoned(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT;
  bool freed = false;
  if (!isHeld(fd)) {
    struct stat open {}, named {};
    if (::fstat(fd, &open) == 0 && ::lstat(path.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
        open.st_dev == named.st_dev) {
      freed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
      if (freed) lsk_discoveryLogger().info("Removed the abandoned publication %{public}@", path);
    }
  }
  ::close(fd);
  return freed;
}

// Reads a publication when its publisher still holds it.
std::optional<LSKDiscoveryFileRecord> readLivePublication(const std::string& path, PFErrorRef* error, bool* abandoned) {
  *abandoned = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;  // gone in between
  struct stat st {};
  std::optional<LSKDiscoveryFileRecord> record;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    PFSetError(error, PFFileError(EINVAL, path));
  } else if (st.st_uid != ::geteuid()) {
    // Only this user's processes publish here; a folder shared by a setting
    // may be writable by others, whose files are not taken for classes.
    PFSetError(error, PFFileError(EPERM, path));
  } else if (!isHeld(fd)) {
    *abandoned = true;
  } else if (st.st_size > static_cast<off_t>(LSKDiscoveryFileRecord::kMaximumFileSize)) {
    PFSetError(error, PFFileError(EFBIG, path));
  } else {
    PFData bytes(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    record = LSKDiscoveryFileRecord::decode(bytes, error);
  }
  ::close(fd);
  return record;
}

class FilePublication final : public LSKDiscoveryBackend::Publication {
 public:
  FilePublication(std::string folder, LSKDiscoveryFileRecord record, std::string path, int fd)
      : folder_(std::move(folder)), record_(std::move(record)), path_(std::move(path)), fd_(fd) {}

  ~FilePublication() override {
    if (fd_ < 0) return;
    struct stat open {}, named {};
    if (::fstat(fd_, &open) == 0 && ::lstat(path_.c_str(), &named) == 0 && open.st_ino == named.st_ino &&
        open.st_dev == named.st_dev)
      ::unlink(path_.c_str());
    ::close(fd_);
  }

  [[nodiscard]] bool updateTXTRecordData(const PFData& data, PFErrorRef* error) override {
    PF_ASSERT_MAIN_THREAD();
    auto record = record_;
    record.resolved.TXTRecordData = data;
    auto bytes = record.encode(error);
    if (!bytes) return false;
    std::string temporary;
    const int fd = writeLockedTemporary(folder_, *bytes, &temporary);
    if (fd < 0)
      return PFSetError(error, LSKNetServicesErrorFromDictionary(posixFailure(
                                   LSKNetServicesUnknownError, "The publication could not be written.", errno, temporary)));
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
      const int saved = errno;
      ::unlink(temporary.c_str());
      ::close(fd);
      return PFSetError(error, LSKNetServicesErrorFromDictionary(posixFailure(
                                   LSKNetServicesUnknownError, "The publication could not be replaced.", saved, path_)));
    }
    ::close(fd_);
    fd_ = fd;
    record_ = std::move(record);
    return true;
  }

  std::shared_ptr<int> alive = std::make_shared<int>(0);

 private:
  std::string folder_;
  LSKDiscoveryFileRecord record_;
  std::string path_;
  int fd_;
};

}  // namespace

// The folder's publications as last read, shared by every browse and
// resolve of one backend; read again (on a later turn) after each change.
struct LSKFileDiscoveryBackend::Watcher : std::enable_shared_from_this<Watcher> {
  std::string folder;
  PFCancelableRef watch;
  std::map<std::string, LSKDiscoveryFileRecord> records;  // by file name
  std::map<std::string, std::string> reportedBadFiles;    // file name → reason logged
  std::map<int, std::function<void()>> listeners;
  int nextListener = 1;
  bool scanned = false;
  bool scanPosted = false;

  void postScan() {
    if (scanPosted) return;
    scanPosted = true;
    std::weak_ptr<Watcher> weak = shared_from_this();
    PFRunLoop::main().performBlock([weak] {
      if (auto self = weak.lock()) self->scan();
    });
  }

  void scan() {
    scanPosted = false;
    std::map<std::string, LSKDiscoveryFileRecord> now;
    std::map<std::string, std::string> bad;
    PFErrorRef listError;
    auto names = PFFileManager::defaultManager().contentsOfDirectoryAtPath(folder, false, &listError);
    if (!names) lsk_discoveryLogger().error("Could not list the discovery folder: %{public}@", listError->verboseDescription());
    for (const auto& name : names.value_or(std::vector<std::string>{})) {
      if (!hasSuffix(name, kSuffix)) continue;
      const std::string path = PFPathByAppendingComponent(folder, name);
      PFErrorRef error;
      bool abandoned = false;
      auto record = readLivePublication(path, &error, &abandoned);
      if (record) {
        now.emplace(name, std::move(*record));
      } else if (error) {
        const std::string reason = error->verboseDescription();
        bad.emplace(name, reason);
        auto seen = reportedBadFiles.find(name);
        if (seen == reportedBadFiles.end() || seen->second != reason)
          lsk_discoveryLogger().error("Ignoring the unreadable discovery file %{public}@: %{public}@", path, reason);
      }
    }
    reportedBadFiles = std::move(bad);
    records = std::move(now);
    scanned = true;
    // A listener may remove itself or others while being told.
    std::vector<int> ids;
    for (const auto& [id, _] : listeners) ids.push_back(id);
    for (int id : ids) {
      auto it = listeners.find(id);
      if (it == listeners.end()) continue;
      auto listener = it->second;
      listener();
    }
  }

  PFCancelableRef addListener(std::function<void()> listener) {
    const int id = nextListener++;
    listeners.emplace(id, std::move(listener));
    std::weak_ptr<Watcher> weak = shared_from_this();
    auto self = shared_from_this();
    // The token keeps the watcher alive for as long as it is held.
    return PFMakeCancelable([weak, id, self]() mutable {
      if (auto watcher = weak.lock()) watcher->listeners.erase(id);
      self.reset();
    });
  }
};

std::string LSKFileDiscoveryBackend::defaultFolder() {
  if (const char* setting = std::getenv(kFolderEnvironmentVariable); setting && *setting)
    return PFStandardizedPath(setting);
  return PFPathByAppendingComponent(PFPathByAppendingComponent(PFHomeDirectory(), "run"), "discovery");
}

LSKFileDiscoveryBackend::LSKFileDiscoveryBackend(std::string folder) : folder_(PFStandardizedPath(folder)) {}
LSKFileDiscoveryBackend::~LSKFileDiscoveryBackend() = default;

std::string LSKFileDiscoveryBackend::defaultServiceName() const {
  std::string name = LSKSystemInfo::sharedSystemInfo().deviceName();
  if (name.size() > 63) name.resize(63);
  return lsk_isValidServiceName(name) ? name : "localhost";
}

std::string LSKFileDiscoveryBackend::pathForService(const LSKServiceIdentity& service) const {
  const std::string key = service.type + '\0' + LSKServiceIdentity::normalizedDomain(service.domain) + '\0' + service.name;
  return PFPathByAppendingComponent(folder_, PFSHA256Hex(key).substr(0, 40) + kSuffix);
}

std::unique_ptr<LSKDiscoveryBackend::Publication> LSKFileDiscoveryBackend::publish(
    const LSKServiceIdentity& service, std::uint16_t port, const PFData& TXTRecordData, bool allowRename,
    PublishHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  LSKDiscoveryFileRecord record;
  record.service = {service.name, service.type, LSKServiceIdentity::normalizedDomain(service.domain)};
  record.resolved = {"localhost", {listenAddress()}, port, TXTRecordData};

  PFValue::Dictionary failure;
  int fd = -1;
  std::string path;
  if (!lsk_isValidServiceType(service.type) || !lsk_isValidServiceName(service.name)) {
    failure = LSKNetServicesErrorDictionary(LSKNetServicesBadArgumentError,
                                            "The service name or type is not valid: " + service.description());
  } else if (ensureFolder(folder_, &failure)) {
    for (int attempt = 0; attempt < kMaximumNameAttempts && fd < 0 && failure.empty(); ++attempt) {
      PFErrorRef encodeError;
      auto bytes = record.encode(&encodeError);
      if (!bytes) {
        failure = LSKNetServicesErrorDictionary(LSKNetServicesBadArgumentError, "The publication cannot be written.",
                                                encodeError);
        break;
      }
      path = pathForService(record.service);
      std::string temporary;
      const int candidate = writeLockedTemporary(folder_, *bytes, &temporary);
      if (candidate < 0) {
        failure = posixFailure(LSKNetServicesUnknownError, "The publication could not be written.", errno, temporary);
        break;
      }
      const int linked = ::link(temporary.c_str(), path.c_str());
      const int linkErrno = errno;
      ::unlink(temporary.c_str());
      if (linked == 0) {
        fd = candidate;
        break;
      }
      ::close(candidate);
      if (linkErrno != EEXIST) {
        failure = posixFailure(LSKNetServicesUnknownError, "The publication could not be put in place.", linkErrno, path);
      } else if (removeIfAbandoned(path)) {
        continue;  // the same name again, now that its place is free
      } else if (!allowRename) {
        failure = LSKNetServicesErrorDictionary(LSKNetServicesCollisionError,
                                                "Another publication uses the name " + record.service.description());
      } else {
        record.service.name = lsk_alternativeServiceName(record.service.name);
      }
    }
    if (fd < 0 && failure.empty())
      failure = LSKNetServicesErrorDictionary(LSKNetServicesCollisionError, "No free name was found for " + service.description());
  }

  if (fd < 0) {
    auto alive = std::make_shared<int>(0);
    struct Failed final : Publication {
      std::shared_ptr<int> alive;
      [[nodiscard]] bool updateTXTRecordData(const PFData&, PFErrorRef* error) override {
        return PFSetError(error, LSKNetServicesErrorFromDictionary(LSKNetServicesErrorDictionary(LSKNetServicesInvalidError)));
      }
    };
    auto failed = std::make_unique<Failed>();
    failed->alive = alive;
    lsk_postIfAlive(alive, [handlers, failure] {
      if (handlers.didNotPublish) handlers.didNotPublish(failure);
    });
    return failed;
  }
  const std::string publishedName = record.service.name;
  auto publication = std::make_unique<FilePublication>(folder_, std::move(record), path, fd);
  lsk_postIfAlive(publication->alive, [handlers, publishedName] {
    if (handlers.didPublish) handlers.didPublish(publishedName);
  });
  return publication;
}

std::shared_ptr<LSKFileDiscoveryBackend::Watcher> LSKFileDiscoveryBackend::watcher(PFErrorRef* error) {
  if (auto existing = watcher_.lock()) return existing;
  PFValue::Dictionary failure;
  if (!ensureFolder(folder_, &failure)) return PFSetError(error, LSKNetServicesErrorFromDictionary(failure)), nullptr;
  auto made = std::make_shared<Watcher>();
  made->folder = folder_;
  std::weak_ptr<Watcher> weak = made;
  auto watch = PFFileEventSource::watchPath(folder_, PFFileEventSource::Write | PFFileEventSource::ChildChanged,
                                            [weak](std::uint32_t) {
                                              if (auto self = weak.lock()) self->postScan();
                                            });
  if (!watch.ok())
    return PFSetError(error, LSKNetServicesErrorFromDictionary(LSKNetServicesErrorDictionary(
                                 LSKNetServicesUnknownError, "The discovery folder cannot be watched.", watch.error()))),
           nullptr;
  made->watch = watch.value();
  made->postScan();
  watcher_ = made;
  return made;
}

namespace {
// What a subscription that could not start tells on a later turn, unless it
// is cancelled (or released) first.
PFCancelableRef laterUnlessCancelled(std::function<void()> tell) {
  auto alive = std::make_shared<int>(0);
  lsk_postIfAlive(alive, std::move(tell));
  return PFMakeCancelable([alive]() mutable { alive.reset(); });
}
}  // namespace

PFCancelableRef LSKFileDiscoveryBackend::browse(const std::string& type, const std::string& domain,
                                                BrowseHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  PFErrorRef error;
  auto watcher = this->watcher(&error);
  if (!watcher) {
    const auto failure = error->userInfo();
    return laterUnlessCancelled([handlers, failure] {
      if (handlers.didNotSearch) handlers.didNotSearch(failure);
    });
  }
  struct State {
    std::set<LSKServiceIdentity> known;
  };
  auto state = std::make_shared<State>();
  const std::string wantedDomain = LSKServiceIdentity::normalizedDomain(domain);
  Watcher* raw = watcher.get();
  auto deliver = [raw, state, type, wantedDomain, handlers] {
    std::set<LSKServiceIdentity> current;
    for (const auto& [_, record] : raw->records)
      if (record.service.type == type && LSKServiceIdentity::normalizedDomain(record.service.domain) == wantedDomain)
        current.insert(record.service);
    std::vector<LSKServiceIdentity> gone, added;
    for (const auto& s : state->known)
      if (!current.count(s)) gone.push_back(s);
    for (const auto& s : current)
      if (!state->known.count(s)) added.push_back(s);
    state->known = current;
    std::size_t left = gone.size() + added.size();
    for (const auto& s : gone)
      if (handlers.didRemove) handlers.didRemove(s, --left > 0);
    for (const auto& s : added)
      if (handlers.didFind) handlers.didFind(s, --left > 0);
  };
  auto token = watcher->addListener(deliver);
  if (watcher->scanned) {
    // Another subscription read the folder already: tell this one on a later turn.
    std::weak_ptr<PFCancelable> weakToken = token;
    PFRunLoop::main().performBlock([weakToken, deliver] {
      if (weakToken.lock()) deliver();
    });
  }
  return token;
}

PFCancelableRef LSKFileDiscoveryBackend::resolve(const LSKServiceIdentity& service, ResolveHandlers handlers) {
  PF_ASSERT_MAIN_THREAD();
  PFErrorRef error;
  auto watcher = this->watcher(&error);
  if (!watcher) {
    const auto failure = error->userInfo();
    return laterUnlessCancelled([handlers, failure] {
      if (handlers.didNotResolve) handlers.didNotResolve(failure);
    });
  }
  auto last = std::make_shared<std::optional<LSKResolvedService>>();
  Watcher* raw = watcher.get();
  auto deliver = [raw, last, service, handlers] {
    for (const auto& [_, record] : raw->records) {
      if (!(record.service == service)) continue;
      if (*last && **last == record.resolved) return;
      *last = record.resolved;
      if (handlers.didResolve) handlers.didResolve(record.resolved);
      return;
    }
    last->reset();  // gone: a later publication resolves afresh
  };
  auto token = watcher->addListener(deliver);
  if (watcher->scanned) {
    std::weak_ptr<PFCancelable> weakToken = token;
    PFRunLoop::main().performBlock([weakToken, deliver] {
      if (weakToken.lock()) deliver();
    });
  }
  return token;
}
