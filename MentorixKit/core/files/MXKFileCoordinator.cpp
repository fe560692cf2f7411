/*
 * Runs an accessor while flock locks are held on the items of its intents. It works in two passes:
 * first each item is opened and its descriptor filed under device and inode, then the descriptors
 * are locked in map order. A failure in either pass closes everything opened so far and returns
 * before the accessor is called. The presenter list is separate process-wide state behind its own
 * mutex, and coordinate does not consult it.
 */
#include "MentorixKit/core/files/MXKFileCoordinator.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

namespace {

struct Lock {
  int fd = -1;
  bool exclusive = false;
};

// Opens the item, or its nearest existing folder when it is missing.
int openForLocking(std::string path, int* err) {
  for (;;) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) return fd;
    if (errno != ENOENT && errno != ENOTDIR) {
      *err = errno;
      return -1;
    }
    if (path == "/" || path.empty()) {
      *err = ENOENT;
      return -1;
    }
    // For a missing /a/b/new.txt the next try is /a/b, then /a, until something opens.
    path = PFPathByDeletingLastPathComponent(path);
  }
}

std::mutex presentersMutex;
std::vector<std::weak_ptr<PFFilePresenter>>& presenters() {
  static auto* list = new std::vector<std::weak_ptr<PFFilePresenter>>;  // lives for the process
  return *list;
}

}  // namespace

PFErrorRef MXKFileCoordinator::coordinate(const std::vector<std::shared_ptr<MXKCoordinatedFileAccessIntent>>& intents,
                                          const std::function<void()>& accessor) {
  // Keyed by identity rather than path, so two paths to the same inode share one entry.
  std::map<std::pair<dev_t, ino_t>, Lock> locks;
  auto release = [&locks] {
    for (auto& [key, lock] : locks) ::close(lock.fd);  // closing drops the flock
    locks.clear();
  };
  for (const auto& intent : intents) {
    const std::string path = intent->URL().path();
    int err = 0;
    const int fd = openForLocking(path, &err);
    if (fd < 0) {
      release();
      return PFFileError(err, path);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      err = errno;
      ::close(fd);
      release();
      return PFFileError(err, path);
    }
    const bool exclusive = intent->kind() == MXKCoordinatedFileAccessIntent::Kind::Writing;
    auto [it, inserted] = locks.try_emplace({st.st_dev, st.st_ino}, Lock{fd, exclusive});
    // flock treats separate opens of one file as rivals even within a process, so a second
    // descriptor could block on the first. Only the first is kept, and it becomes exclusive if
    // either intent writes: a read of /d plus a write to a missing /d/new gives one exclusive lock
    // on /d.
    if (!inserted) {
      ::close(fd);
      it->second.exclusive = it->second.exclusive || exclusive;
    }
  }
  for (auto& [key, lock] : locks) {  // map order: one global order for every coordination
    int result;
    do {
      // Waits until the lock is granted; a signal that interrupts the wait only starts it again.
      result = ::flock(lock.fd, lock.exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      const int err = errno;
      release();
      return PFError::posixError(err);
    }
  }
  accessor();
  release();
  return nullptr;
}

void MXKFileCoordinator::addFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) {
  if (!presenter) return;
  std::lock_guard lock(presentersMutex);
  presenters().push_back(presenter);
}

void MXKFileCoordinator::removeFilePresenter(const std::shared_ptr<PFFilePresenter>& presenter) {
  std::lock_guard lock(presentersMutex);
  auto& list = presenters();
  // Takes out each entry for this presenter, even if it was added twice, and clears entries whose
  // presenter is gone.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::weak_ptr<PFFilePresenter>& p) {
                              auto strong = p.lock();
                              return !strong || strong == presenter;
                            }),
             list.end());
}

std::vector<std::shared_ptr<PFFilePresenter>> MXKFileCoordinator::filePresenters() {
  std::lock_guard lock(presentersMutex);
  // The copy holds strong references, so callers can use the presenters after the mutex is
  // released.
  std::vector<std::shared_ptr<PFFilePresenter>> out;
  for (const auto& p : presenters())
    if (auto strong = p.lock()) out.push_back(std::move(strong));
  return out;
}
