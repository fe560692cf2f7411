/*
 * Loads a file tree into memory and writes one back to disk. Reading recurses in readTree, which
 * turns each item on disk into a wrapper through the factories and gives up on the whole tree at
 * the first error. Writing recurses in writeTree, which creates new items only and leaves a
 * partial tree behind when it fails, so writeToPath points it at a hidden staging name and renames
 * the result into place. Edits in memory work on children_, where a child is recognised by
 * identity and not by content.
 */
#include "platform/foundation/PFFileWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

namespace {

constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxItems = 100000;
constexpr std::size_t kMaxFileBytes = 64u << 20;

// The root is read at depth 0, so items at depth 32 still load and depth 33 ends with ELOOP.
// `items` is one counter passed by reference through the whole recursion, so its limit holds for
// the tree and not for each folder.
std::shared_ptr<PFFileWrapper> readTree(const std::string& path, int depth, std::size_t& items, PFErrorRef* error) {
  if (depth > kMaxDepth) return PFSetError(error, PFFileError(ELOOP, path)), nullptr;
  if (++items > kMaxItems) return PFSetError(error, PFFileError(E2BIG, path)), nullptr;
  auto& fm = PFFileManager::defaultManager();
  auto attributes = fm.attributesOfItemAtPath(path, false, error);
  if (!attributes) return nullptr;
  std::shared_ptr<PFFileWrapper> wrapper;
  switch (attributes->type) {
    case PFFileAttributes::Type::Directory: {
      auto names = fm.contentsOfDirectoryAtPath(path, true, error);
      if (!names) return nullptr;
      PFFileWrapper::Children children;
      for (const auto& name : *names) {
        auto child = readTree(PFPathByAppendingComponent(path, name), depth + 1, items, error);
        if (!child) return nullptr;
        children.emplace(name, std::move(child));
      }
      wrapper = PFFileWrapper::directoryWithFileWrappers(std::move(children));
      break;
    }
    case PFFileAttributes::Type::Regular: {
      auto contents = fm.contentsAtPath(path, kMaxFileBytes, error);
      if (!contents) return nullptr;
      wrapper = PFFileWrapper::regularFileWithContents(std::move(*contents));
      break;
    }
    case PFFileAttributes::Type::SymbolicLink: {
      std::string buffer(4096, '\0');
      const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
      if (n < 0) return PFSetError(error, PFFileError(errno, path)), nullptr;
      buffer.resize(static_cast<std::size_t>(n));
      wrapper = PFFileWrapper::symbolicLinkWithDestination(std::move(buffer));
      break;
    }
    case PFFileAttributes::Type::Other:
      return PFSetError(error, PFFileError(EINVAL, path)), nullptr;
  }
  const std::string name = PFLastPathComponent(path);
  wrapper->setFileName(name);
  wrapper->setPreferredFileName(name);
  return wrapper;
}

// Creates `path` and everything below it, and expects nothing to be there yet: mkdir, O_EXCL and
// symlink all fail on an existing name. Whatever was made before a failure stays, for the caller
// to remove.
[[nodiscard]] bool writeTree(const PFFileWrapper& wrapper, const std::string& path, PFErrorRef* error) {
  switch (wrapper.kind()) {
    case PFFileWrapper::Kind::Directory: {
      if (::mkdir(path.c_str(), 0700) != 0) return PFSetError(error, PFFileError(errno, path));
      for (const auto& [key, child] : wrapper.fileWrappers()) {
        // Checked before the key is joined to the path, since directoryWithFileWrappers takes its
        // keys unchecked. A key passes only if sanitizing leaves it unchanged.
        if (PFSanitizedPathComponent(key) != key) return PFSetError(error, PFFileError(EINVAL, key));
        if (!writeTree(*child, PFPathByAppendingComponent(path, key), error)) return false;
      }
      return true;
    }
    case PFFileWrapper::Kind::RegularFile: {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) return PFSetError(error, PFFileError(errno, path));
      const PFData contents = wrapper.regularFileContents().value_or(PFData{});
      std::size_t done = 0;
      // write may take fewer bytes than offered: with 10 bytes and a first result of 4, the next
      // call offers 6 from offset 4. EINTR repeats the same call without moving `done`.
      while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          // Saved first, because close may overwrite errno.
          const int err = errno;
          ::close(fd);
          return PFSetError(error, PFFileError(err, path));
        }
        done += static_cast<std::size_t>(n);
      }
      const bool synced = ::fsync(fd) == 0;
      const int err = errno;
      ::close(fd);
      return synced || PFSetError(error, PFFileError(err, path));
    }
    case PFFileWrapper::Kind::SymbolicLink:
      if (::symlink(wrapper.symbolicLinkDestination().c_str(), path.c_str()) != 0)
        return PFSetError(error, PFFileError(errno, path));
      return true;
  }
  return false;
}

// For a taken "photo.jpg" the extension is "jpg" and the stem is the first 9 - 3 - 1 = 5
// characters, "photo", so the candidates run "photo 2.jpg", "photo 3.jpg" until one is free. The
// loop ends because the map is finite.
std::string uniqueKey(const PFFileWrapper::Children& children, const std::string& name) {
  if (!children.count(name)) return name;
  const std::string extension = PFPathExtension(name);
  const std::string stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
  for (int i = 2;; ++i) {
    std::string candidate = stem + " " + std::to_string(i) + (extension.empty() ? "" : "." + extension);
    if (!children.count(candidate)) return candidate;
  }
}

}  // namespace

std::shared_ptr<PFFileWrapper> PFFileWrapper::directoryWithFileWrappers(Children children) {
  auto wrapper = std::make_shared<PFFileWrapper>(Kind::Directory);
  wrapper->children_ = std::move(children);
  return wrapper;
}

std::shared_ptr<PFFileWrapper> PFFileWrapper::regularFileWithContents(PFData contents) {
  auto wrapper = std::make_shared<PFFileWrapper>(Kind::RegularFile);
  wrapper->contents_ = std::move(contents);
  return wrapper;
}

std::shared_ptr<PFFileWrapper> PFFileWrapper::symbolicLinkWithDestination(std::string destination) {
  auto wrapper = std::make_shared<PFFileWrapper>(Kind::SymbolicLink);
  wrapper->linkDestination_ = std::move(destination);
  return wrapper;
}

std::shared_ptr<PFFileWrapper> PFFileWrapper::wrapperWithPath(std::string_view path, PFErrorRef* error) {
  std::size_t items = 0;
  return readTree(std::string(path), 0, items, error);
}

std::optional<PFData> PFFileWrapper::regularFileContents() const {
  if (kind_ != Kind::RegularFile) return std::nullopt;
  return contents_;
}

std::string PFFileWrapper::addFileWrapper(const std::shared_ptr<PFFileWrapper>& child) {
  PF_ASSERT(kind_ == Kind::Directory, "addFileWrapper on a file wrapper that is not a directory");
  // The preferred name wins even if a file name is set too. The child's own names stay as they are
  // when the key gets a number, so only the returned key tells where it is held.
  const auto& name = child->preferredFileName() ? child->preferredFileName() : child->fileName();
  PF_ASSERT(name && !name->empty(), "A file wrapper added to a directory needs a file name");
  std::string key = uniqueKey(children_, *name);
  children_.emplace(key, child);
  return key;
}

// Compares addresses, so an equal copy is not found. If one wrapper sits under two keys, the first
// in map order is returned.
std::optional<std::string> PFFileWrapper::keyForFileWrapper(const PFFileWrapper& child) const {
  for (const auto& [key, value] : children_)
    if (value.get() == &child) return key;
  return std::nullopt;
}

bool PFFileWrapper::removeFileWrapper(const PFFileWrapper& child) {
  for (auto it = children_.begin(); it != children_.end(); ++it) {
    if (it->second.get() == &child) {
      // Erasing may drop the last owner of `child`, so the reference must not be used afterwards;
      // returning at once also avoids stepping an invalid iterator.
      children_.erase(it);
      return true;
    }
  }
  return false;
}

bool PFFileWrapper::writeToPath(std::string_view rawPath, PFErrorRef* error) const {
  const std::string path(rawPath);
  const std::string folder = PFPathByDeletingLastPathComponent(path);
  auto random = PFSecureRandomBytes(6);
  if (!random.ok()) return PFSetError(error, random.error());
  // Staging sits in the target's own folder because rename can't cross file systems. For "notes"
  // the name is ".notes.wrapper-" and 12 hex digits from the 6 random bytes, which keeps parallel
  // writers apart.
  const std::string staging =
      PFPathByAppendingComponent(folder, "." + PFLastPathComponent(path) + ".wrapper-" + PFHexEncode(random.value()));
  auto& fm = PFFileManager::defaultManager();
  // The staging tree is ours and hidden: removing it is a best effort, and a
  // failed removal must not hide the error the caller is told.
  if (!writeTree(*this, staging, error)) {
    (void)fm.removeItemAtPath(staging);
    return false;
  }
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EEXIST) {
    // Swap the new tree in, then remove the old item from the staging name.
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
      (void)fm.removeItemAtPath(staging);  // the old item, swapped out: best effort
      return true;
    }
    // The exchange set its own errno, and the removal below may change it, so the value is kept in
    // `err` until it is reported.
    err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // No exchange on this file system: replace with plain rename where it can (files, empty folders).
      if (::rename(staging.c_str(), path.c_str()) == 0) return true;
      err = errno;
    }
  }
  (void)fm.removeItemAtPath(staging);
  return PFSetError(error, PFFileError(err, path));
}
