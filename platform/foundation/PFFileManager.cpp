/*
 * Implements file operations over Linux system calls, reporting failures as error values that
 * carry an errno value and a path. Copied or atomically written content is first built under a
 * hidden sibling name from stagingPathFor and then renamed, so the final path doesn't show a
 * half-written item. Copies and moves refuse an existing destination, while PFAtomicFileWriter
 * replaces it. The writer's descriptor is its state: open sets it, write needs it and a commit
 * closes it. Staging items left by a killed process are recognised by their name pattern and
 * removed once old enough.
 */
#include "platform/foundation/PFFileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFPath.h"

namespace {

std::string cpath(std::string_view p) { return std::string(p); }

bool fail(PFErrorRef* error, int err, std::string_view path) { return PFSetError(error, PFFileError(err, path)); }

// Owns one descriptor and closes it on scope exit. A "return errno" in a function using it is
// unaffected by that close, because the return value is taken before locals are destroyed.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

PFDate dateFrom(const struct statx_timestamp& t) {
  return PFDate::dateWithTimeIntervalSince1970(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
}

// A hidden sibling name for staging an item next to `path`.
std::string stagingPathFor(std::string_view path, std::string_view tag) {
  std::string name = PFLastPathComponent(path);
  // Keeps the result within the usual 255-byte limit for a name: with the tag "copy" and 16 hex
  // digits the longest is 1 + 200 + 1 + 4 + 1 + 16 = 223 bytes.
  if (name.size() > 200) name.resize(200);
  auto random = PFSecureRandomBytes(8);
  // The process id stands in when no random bytes are available. Its decimal digits also pass the
  // hex test in isStagingName, so such leftovers are still recognised.
  const std::string suffix = random ? PFHexEncode(random.value()) : std::to_string(::getpid());
  return PFPathByAppendingComponent(PFPathByDeletingLastPathComponent(path), "." + name + "." + std::string(tag) + "-" + suffix);
}

// Whether `name` is one that stagingPathFor makes: ".", a name, ".", a tag,
// "-" and the hex (or process id) suffix.
bool isStagingName(std::string_view name) {
  if (name.size() < 4 || name.front() != '.') return false;
  // The last dash is the one before the suffix, since the item's own name may contain dashes too.
  // In ".a-b.txt.tmp-0f3c" the suffix is "0f3c" and the head ".a-b.txt.tmp".
  const auto dash = name.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return false;
  for (char c : name.substr(dash + 1))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  const std::string_view head = name.substr(0, dash);
  // These tags must match the ones passed to stagingPathFor, or leftovers would no longer be
  // found. The length test asks for at least one character between the leading dot and the tag:
  // ".x.tmp" passes (6 > 5), "..tmp" doesn't.
  for (std::string_view tag : {".tmp", ".copy"})
    if (head.size() > tag.size() + 1 && head.substr(head.size() - tag.size()) == tag) return true;
  return false;
}

// Repeats until all bytes are taken, because one write may accept only some of them. On failure
// errno is left for the caller, and part of the data may already be in the file.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, bytes, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

bool fsyncFolder(std::string_view folder) {
  // An empty folder is the parent of a bare file name, which means the current directory.
  FdCloser fd(::open(cpath(folder.empty() ? "." : folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// Renames without replacing; where the file system has no such rename, a
// hard link does the same for files, and folders fall back to a check
// followed by a plain rename.
int renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int err = errno;
  // These two codes say that the rename flag isn't supported here. Any other code, EEXIST among
  // them, is the real answer and must not lead to the fallbacks.
  if (err != EINVAL && err != ENOSYS) return err;
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) {
    // link fails with EEXIST when the destination exists, so check and creation are one step.
    // EPERM can mean a file system without hard links; the first error is then returned instead.
    if (::link(from.c_str(), to.c_str()) != 0) return errno == EPERM ? err : errno;
    ::unlink(from.c_str());
    return 0;
  }
  // lstat, so that a dangling symbolic link at the destination also counts as existing.
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int copyFileContents(const std::string& from, const std::string& to, mode_t mode) {
  FdCloser in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  // O_EXCL refuses an existing file. The mode stays 0600 while the content is incomplete, and the
  // source's mode is set at the end with fchmod, which the umask doesn't alter.
  FdCloser out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  for (;;) {
    // With null offsets both descriptors' own positions advance. The read and write fallback below
    // therefore continues where the kernel copy stopped, even after some bytes were copied.
    const ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, 1 << 30, 0);
    if (n == 0) break;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // No in-kernel copy between these files: plain reads and writes.
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
      const ssize_t r = ::read(in.get(), buffer.data(), buffer.size());
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return errno;
      if (r == 0) break;
      if (!writeAll(out.get(), buffer.data(), static_cast<std::size_t>(r))) return errno;
    }
    break;
  }
  if (::fchmod(out.get(), mode & 07777) != 0) return errno;
  return 0;
}

// Copies the item at `from` to the new path `to`; stores the failing path.
int copyTree(const std::string& from, const std::string& to, std::string& failedPath) {
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    failedPath = from;
    return errno;
  }
  if (S_ISREG(st.st_mode)) {
    const int err = copyFileContents(from, to, st.st_mode);
    if (err) failedPath = from;
    return err;
  }
  if (S_ISLNK(st.st_mode)) {
    // One byte more than the reported length, so a filled buffer reveals a target that grew
    // meanwhile. For a 5-byte target the buffer holds 6: reading 5 is accepted, reading 6 is
    // refused as possibly cut off. A reported size of 0 falls back to PATH_MAX.
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(from.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      failedPath = from;
      return n < 0 ? errno : ENAMETOOLONG;
    }
    if (::symlink(std::string(target.data(), static_cast<std::size_t>(n)).c_str(), to.c_str()) != 0) {
      failedPath = to;
      return errno;
    }
    return 0;
  }
  // Sockets, pipes and devices can't be copied as content, and one of them inside a folder fails
  // the whole copy.
  if (!S_ISDIR(st.st_mode)) {
    failedPath = from;
    return ENOTSUP;
  }
  // Starts with full owner access so that entries can be created even when the source folder is
  // read-only. The real mode must wait until the children are in.
  if (::mkdir(to.c_str(), 0700) != 0) {
    failedPath = to;
    return errno;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(from.c_str()), ::closedir);
  if (!dir) {
    failedPath = from;
    return errno;
  }
  while (dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (int err = copyTree(PFPathByAppendingComponent(from, name), PFPathByAppendingComponent(to, name), failedPath))
      return err;
  }
  if (::chmod(to.c_str(), st.st_mode & 07777) != 0) {
    failedPath = to;
    return errno;
  }
  return 0;
}

// Used after a failure whose code is already saved, so an error during this cleanup doesn't
// replace the one reported.
void removeQuietly(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace

PFErrorRef PFFileError(int err, std::string_view path) {
  return PFError::posixError(err, {{PFFilePathErrorKey, std::string(path)}});
}

PFFileManager& PFFileManager::defaultManager() {
  static PFFileManager manager;
  return manager;
}

std::string PFFileManager::homeDirectory() const { return PFHomeDirectory(); }
std::string PFFileManager::libraryDirectory() const { return PFPathByAppendingComponent(homeDirectory(), "Library"); }
std::string PFFileManager::applicationSupportDirectory() const {
  return PFPathByAppendingComponent(libraryDirectory(), "Application Support");
}
std::string PFFileManager::cachesDirectory() const { return PFPathByAppendingComponent(libraryDirectory(), "Caches"); }
std::string PFFileManager::preferencesDirectory() const {
  return PFPathByAppendingComponent(libraryDirectory(), "Preferences");
}
std::string PFFileManager::documentsDirectory() const { return PFPathByAppendingComponent(homeDirectory(), "Documents"); }
std::string PFFileManager::temporaryDirectory() const { return PFPathByAppendingComponent(homeDirectory(), "tmp"); }
std::string PFFileManager::containerDirectoryForSecurityApplicationGroupIdentifier(std::string_view identifier) const {
  return PFPathByAppendingComponent(PFPathByAppendingComponent(homeDirectory(), "Group Containers"),
                                    PFSanitizedPathComponent(identifier));
}
// The app's container inside the cloud drive's root: its folder name carries
// a "~", as every container's does, so locations relative to the drive can
// name it.
std::string PFFileManager::ubiquityContainerDirectory() const {
  return PFPathByAppendingComponent(PFPathByAppendingComponent(libraryDirectory(), "Mobile Documents"),
                                    "com~vorel~lessonary");
}

// With intermediates, mkdir runs on each prefix in turn and existing folders are passed over,
// their mode unchanged. New folders get `mode` less the umask. A failure midway leaves the parents
// already created.
bool PFFileManager::createDirectoryAtPath(std::string_view path, bool withIntermediateDirectories, mode_t mode,
                                          PFErrorRef* error) const {
  if (path.empty()) return fail(error, ENOENT, path);
  if (!withIntermediateDirectories) {
    if (::mkdir(cpath(path).c_str(), mode) != 0) return fail(error, errno, path);
    return true;
  }
  std::string current = path.front() == '/' ? "/" : "";
  const std::string standardized = PFStandardizedPath(path);
  // For "/a/b" the scan starts at 1 and takes "/a", then "/a/b", and ends when the position passes
  // the length. For "a/b" it starts at 0 and takes "a", then "a/b".
  std::size_t at = current.size();
  while (at <= standardized.size()) {
    std::size_t end = standardized.find('/', at);
    if (end == std::string::npos) end = standardized.size();
    current = standardized.substr(0, end);
    at = end + 1;
    if (current.empty() || current == "/") continue;
    if (::mkdir(current.c_str(), mode) == 0) continue;
    const int err = errno;
    struct stat st;
    // Trying mkdir first and checking afterwards tolerates another process creating the same
    // folder. stat follows links, so a symbolic link to a folder is accepted as a parent.
    if (err == EEXIST && ::stat(current.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return fail(error, ENOTDIR, current);
      continue;
    }
    return fail(error, err, current);
  }
  return true;
}

bool PFFileManager::removeItemAtPath(std::string_view path, PFErrorRef* error) const {
  struct stat st;
  // remove_all counts a missing item as success, so this check is what yields ENOENT. lstat lets a
  // dangling link be found and removed.
  if (::lstat(cpath(path).c_str(), &st) != 0) return fail(error, errno, path);
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(cpath(path)), ec);
  if (ec) return fail(error, ec.value(), path);
  return true;
}

bool PFFileManager::moveItemAtPath(std::string_view source, std::string_view destination, PFErrorRef* error) const {
  const std::string from = cpath(source), to = cpath(destination);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  const int err = errno;
  // The source is removed only after the copy is complete and in place. If that removal fails, the
  // call reports failure although the destination now exists.
  if (err == EXDEV) {
    if (!copyItemAtPath(source, destination, error)) return false;
    if (!removeItemAtPath(source, error)) return false;
    return true;
  }
  if (err == EINVAL || err == ENOSYS) {
    if (const int fallback = renameNoReplace(from, to)) return fail(error, fallback, fallback == EEXIST ? to : from);
    return true;
  }
  struct stat st;
  // Chooses the path to blame. ENOENT with the source still present points at the destination,
  // such as a missing parent folder; with the source gone it points at the source.
  return fail(error, err, err == EEXIST || ::lstat(from.c_str(), &st) == 0 ? to : from);
}

bool PFFileManager::copyItemAtPath(std::string_view source, std::string_view destination, PFErrorRef* error) const {
  const std::string from = cpath(source), to = cpath(destination);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return fail(error, errno, from);
  // Saves a long copy that would be refused anyway. The destination may still appear during the
  // copy, so renameNoReplace below makes the binding decision.
  if (::lstat(to.c_str(), &st) == 0) return fail(error, EEXIST, to);
  const std::string staging = stagingPathFor(to, "copy");
  std::string failedPath;
  if (const int err = copyTree(from, staging, failedPath)) {
    removeQuietly(staging);
    // The caller never named the staging item, so a failure on it is reported against the
    // destination.
    return fail(error, err, failedPath == staging ? to : failedPath);
  }
  if (const int err = renameNoReplace(staging, to)) {
    removeQuietly(staging);
    return fail(error, err, to);
  }
  return true;
}

bool PFFileManager::fileExistsAtPath(std::string_view path, bool* isDirectory) const {
  struct stat st;
  // Every stat failure counts as absence, including a folder on the way that may not be searched;
  // `isDirectory` is then left untouched.
  if (::stat(cpath(path).c_str(), &st) != 0) return false;
  if (isDirectory) *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

std::optional<std::vector<std::string>> PFFileManager::contentsOfDirectoryAtPath(std::string_view path,
                                                                                  bool includeHidden,
                                                                                  PFErrorRef* error) const {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(cpath(path).c_str()), ::closedir);
  if (!dir) {
    fail(error, errno, path);
    return std::nullopt;
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only a cleared errno tells the two apart
  // after the loop.
  errno = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!includeHidden && name.front() == '.') continue;
    names.emplace_back(name);
  }
  if (errno != 0) {
    fail(error, errno, path);
    return std::nullopt;
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<PFFileAttributes> PFFileManager::attributesOfItemAtPath(std::string_view path, bool followSymlinks,
                                                                      PFErrorRef* error) const {
  struct statx stx {};
  const int flags = followSymlinks ? 0 : AT_SYMLINK_NOFOLLOW;
  if (::statx(AT_FDCWD, cpath(path).c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
    fail(error, errno, path);
    return std::nullopt;
  }
  PFFileAttributes a;
  const mode_t mode = stx.stx_mode;
  a.type = S_ISREG(mode)   ? PFFileAttributes::Type::Regular
           : S_ISDIR(mode) ? PFFileAttributes::Type::Directory
           : S_ISLNK(mode) ? PFFileAttributes::Type::SymbolicLink
                           : PFFileAttributes::Type::Other;
  a.size = stx.stx_size;
  a.modificationDate = dateFrom(stx.stx_mtime);
  // The result mask says whether the file system supplied a birth time; without that bit the field
  // holds no usable value.
  if (stx.stx_mask & STATX_BTIME) a.creationDate = dateFrom(stx.stx_btime);
  a.statusChangeDate = dateFrom(stx.stx_ctime);
  a.inode = stx.stx_ino;
  a.device = makedev(stx.stx_dev_major, stx.stx_dev_minor);
  a.permissions = mode & 07777;
  return a;
}

bool PFFileManager::writeDataAtomically(const PFData& data, std::string_view path, mode_t mode, PFErrorRef* error,
                                        bool syncToDisk) const {
  PFAtomicFileWriter writer;
  // The chain stops at the first failing step. The writer's destructor then removes the temporary
  // file if the failing step hasn't.
  return writer.open(path, mode, error) && writer.write(data.data(), data.size(), error) &&
         (syncToDisk ? writer.commit(error) : writer.commitUnsynced(error));
}

namespace {

// Runs sync(index) for every index below count, several at once: one sync
// after another would wait for one disk commit each.
void syncTogether(std::size_t count, const std::function<void(std::size_t)>& sync) {
  constexpr std::size_t kSyncThreads = 8;
  if (count <= 1) {
    if (count == 1) sync(0);
    return;
  }
  // Each thread takes every threads-th index. With 20 items and 8 threads, thread 0 takes 0, 8 and
  // 16, and thread 7 takes 7 and 15. No index is shared, so callbacks that write only to their own
  // slot need no lock.
  const std::size_t threads = std::min(kSyncThreads, count);
  std::vector<std::thread> syncing;
  for (std::size_t first = 0; first < threads; ++first)
    syncing.emplace_back([&, first] {
      for (std::size_t index = first; index < count; index += threads) sync(index);
    });
  for (auto& thread : syncing) thread.join();
}

}  // namespace

// Works in phases: write all temporary files, sync them together, rename them in order, then sync
// the folders. Each file keeps a descriptor open until its rename, so the batch size is bounded by
// the process's descriptor limit.
bool PFFileManager::writeDatasAtomically(const std::vector<std::pair<std::string, PFData>>& files, mode_t mode,
                                         PFErrorRef* error, bool syncToDisk) const {
  std::vector<std::unique_ptr<PFAtomicFileWriter>> writers;
  writers.reserve(files.size());
  for (const auto& [path, data] : files) {
    writers.push_back(std::make_unique<PFAtomicFileWriter>());
    if (!writers.back()->open(path, mode, error) || !writers.back()->write(data.data(), data.size(), error)) return false;
  }
  if (syncToDisk) {
    // One int for each writer, so the threads store their results in separate elements. The error
    // is built afterwards on the calling thread, naming the first failed file in list order.
    std::vector<int> failures(writers.size(), 0);
    syncTogether(writers.size(), [&](std::size_t index) { failures[index] = writers[index]->syncContents(); });
    for (std::size_t index = 0; index < writers.size(); ++index)
      if (failures[index] != 0) return fail(error, failures[index], files[index].first);
  }
  std::set<std::string> folderSet;
  for (std::size_t index = 0; index < writers.size(); ++index) {
    // The bytes are already synced and the folder sync is put off, so this commit amounts to a
    // close and a rename.
    if (!(syncToDisk ? writers[index]->commit(error, false) : writers[index]->commitUnsynced(error))) return false;
    folderSet.insert(PFPathByDeletingLastPathComponent(files[index].first));
  }
  if (!syncToDisk) return true;
  // A batch may span many folders (one per simulated device's keychain).
  const std::vector<std::string> folders(folderSet.begin(), folderSet.end());
  syncTogether(folders.size(), [&](std::size_t index) { fsyncFolder(folders[index]); });
  return true;
}

std::size_t PFFileManager::removeStaleStagingItemsInDirectory(std::string_view folder, double minimumAge) const {
  auto names = contentsOfDirectoryAtPath(folder, true);
  if (!names) return 0;
  const PFDate now = PFDate::now();
  std::size_t removed = 0;
  for (const std::string& name : *names) {
    if (!isStagingName(name)) continue;
    const std::string path = PFPathByAppendingComponent(folder, name);
    auto attributes = attributesOfItemAtPath(path);
    // Items whose attributes can't be read are skipped too, perhaps because their writer has just
    // finished. At the default of 60 seconds, one changed 45 seconds ago stays and one changed
    // exactly 60 seconds ago goes.
    if (!attributes || now.timeIntervalSinceDate(attributes->modificationDate) < minimumAge) continue;
    if (removeItemAtPath(path)) ++removed;
  }
  return removed;
}

std::optional<PFData> PFFileManager::contentsAtPath(std::string_view path, std::size_t maxBytes,
                                                    PFErrorRef* error) const {
  FdCloser fd(::open(cpath(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    fail(error, errno, path);
    return std::nullopt;
  }
  struct stat st;
  // Asks the open descriptor rather than the path, so the checks concern the very file that is
  // read, even if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) {
    fail(error, errno, path);
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    fail(error, EISDIR, path);
    return std::nullopt;
  }
  // Refuses an oversized file before reading any of it. Only regular files report a meaningful
  // size here; for others the limit is enforced in the read loop. A file of exactly `maxBytes` is
  // accepted.
  if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    fail(error, EFBIG, path);
    return std::nullopt;
  }
  PFData data;
  data.reserve(S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0);
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail(error, errno, path);
      return std::nullopt;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (data.size() + static_cast<std::size_t>(n) > maxBytes) {
      fail(error, EFBIG, path);
      return std::nullopt;
    }
    data.insert(data.end(), buffer, buffer + n);
  }
  return data;
}

PFAtomicFileWriter::~PFAtomicFileWriter() { discard(); }

// An open descriptor means a temporary file that isn't in place yet. Once place has closed it this
// does nothing, so the destructor can't touch a committed file.
void PFAtomicFileWriter::discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporaryPath_.c_str());
  }
}

bool PFAtomicFileWriter::open(std::string_view path, mode_t mode, PFErrorRef* error) {
  discard();
  // A path that is empty or ends in a slash names no file that the final rename could create.
  if (path.empty() || path.back() == '/') return fail(error, EISDIR, path);
  path_ = std::string(path);
  // O_EXCL refuses a name already taken, and only that case is worth another try with a fresh
  // random suffix. Other errors end the loop at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    temporaryPath_ = stagingPathFor(path_, "tmp");
    fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  const int err = errno;
  // Report the file the caller named, not our temporary one.
  return fail(error, err, path_);
}

bool PFAtomicFileWriter::write(const void* bytes, std::size_t length, PFErrorRef* error) {
  if (fd_ < 0) return fail(error, EBADF, path_);
  if (!writeAll(fd_, static_cast<const std::uint8_t*>(bytes), length)) {
    // Saved first, because the close and unlink in discard may change errno. After a failed write
    // the writer is closed, so further writes or commits give EBADF until open is called again.
    const int err = errno;
    discard();
    return fail(error, err, path_);
  }
  return true;
}

// Touches only this writer's own members, which is why syncTogether can run it for different
// writers on several threads. A failure keeps the temporary file; the destructor or the next open
// removes it.
int PFAtomicFileWriter::syncContents() {
  if (fd_ < 0) return EBADF;
  if (::fsync(fd_) != 0) return errno;
  synced_ = true;
  return 0;
}

bool PFAtomicFileWriter::commit(PFErrorRef* error, bool syncFolder) { return place(error, !synced_, syncFolder); }

bool PFAtomicFileWriter::commitUnsynced(PFErrorRef* error) { return place(error, false, false); }

// The bytes must be synced before the rename; otherwise a power loss could leave the final name
// pointing at missing content. The rename replaces an existing file in one step.
bool PFAtomicFileWriter::place(PFErrorRef* error, bool syncContents, bool syncFolder) {
  if (fd_ < 0) return fail(error, EBADF, path_);
  if (syncContents && ::fsync(fd_) != 0) {
    const int err = errno;
    discard();
    return fail(error, err, path_);
  }
  ::close(fd_);
  fd_ = -1;
  if (::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
    // The descriptor is already closed, so discard would no longer act and the temporary file has
    // to be unlinked here.
    const int err = errno;
    ::unlink(temporaryPath_.c_str());
    return fail(error, err, path_);
  }
  // Makes the new name itself durable.
  if (syncFolder) fsyncFolder(PFPathByDeletingLastPathComponent(path_));
  return true;
}
