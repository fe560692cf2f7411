/*
 * Reads, writes, removes and lists an item's attributes by path, in the file system where it
 * supports them and otherwise in a property list beside the item. Unless the sidecar is forced, a
 * call tries the system first and turns to the sidecar only when attributes are refused as
 * unsupported; other errors go to the caller. Names carry the "user." prefix in both stores and
 * lose it in listings. A change to the sidecar holds gSidecarMutex from the read to the write.
 */
#include "platform/foundation/PFExtendedAttributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFPropertyList.h"

namespace {

std::atomic<bool> gForceSidecar{false};
// Sidecar updates are read-modify-write; one at a time within the process.
std::mutex gSidecarMutex;

constexpr std::string_view kPrefix = "user.";
// 16 MiB, the limit passed when a sidecar is read into memory.
constexpr std::size_t kMaxSidecarBytes = 16u << 20;

std::string fullName(std::string_view name) { return std::string(kPrefix) + std::string(name); }

bool refused(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

bool failAttribute(PFErrorRef* error, int err, std::string_view path) { return PFSetError(error, PFFileError(err, path)); }

[[nodiscard]] bool checkName(std::string_view path, std::string_view name, PFErrorRef* error) {
  // The system calls take C strings, so a name such as "a\0b" would be cut short and reach the
  // attribute "a" instead.
  if (name.empty() || name.find('\0') != std::string_view::npos) return failAttribute(error, EINVAL, path);
  return true;
}

// The sidecar's dictionary; empty when there is none. Fails for an item that
// does not exist or a sidecar that cannot be read.
std::optional<PFValue::Dictionary> readSidecar(std::string_view path, PFErrorRef* error) {
  struct stat st;
  // Without this check a missing item would look like one that has no sidecar, and a write could
  // leave a sidecar beside nothing.
  if (::stat(std::string(path).c_str(), &st) != 0) {
    failAttribute(error, errno, path);
    return std::nullopt;
  }
  const std::string sidecar = PFExtendedAttributesSidecarPath(path);
  PFErrorRef readError;
  auto data = PFFileManager::defaultManager().contentsAtPath(sidecar, kMaxSidecarBytes, &readError);
  if (!data) {
    // The item itself was found above, so ENOENT here means that no attribute has been stored yet.
    if (readError->code() == ENOENT) return PFValue::Dictionary{};
    PFSetError(error, readError);
    return std::nullopt;
  }
  auto value = PFPropertyList::propertyListWithData(*data);
  // Damaged content is an error and not an empty dictionary, because the next write would then
  // replace the file and lose what it held.
  if (!value || !value->isDictionary()) {
    failAttribute(error, EIO, sidecar);
    return std::nullopt;
  }
  return *value->dictionaryValue();
}

[[nodiscard]] bool writeSidecar(std::string_view path, const PFValue::Dictionary& attributes, PFErrorRef* error) {
  const std::string sidecar = PFExtendedAttributesSidecarPath(path);
  // Removing the last attribute deletes the sidecar, and one that is already gone counts as
  // success.
  if (attributes.empty()) {
    if (::unlink(sidecar.c_str()) != 0 && errno != ENOENT) return failAttribute(error, errno, sidecar);
    return true;
  }
  auto data = PFPropertyList::dataWithPropertyList(PFValue(attributes), PFPropertyListFormat::Binary);
  if (!data) return PFSetError(error, data.error());
  return PFFileManager::defaultManager().writeDataAtomically(data.value(), sidecar, 0600, error);
}

}  // namespace

std::string PFExtendedAttributesSidecarPath(std::string_view path) {
  return PFPathByAppendingComponent(PFPathByDeletingLastPathComponent(path), "._" + PFLastPathComponent(path));
}

// The switch holds for the whole process and moves nothing: attributes already in the file system
// are not seen while it is on.
void PFSetExtendedAttributesForceSidecar(bool force) { gForceSidecar = force; }

std::optional<PFData> PFGetExtendedAttribute(std::string_view path, std::string_view name, PFErrorRef* error) {
  if (!checkName(path, name, error)) return std::nullopt;
  const std::string p(path), n = fullName(name);
  if (!gForceSidecar) {
    for (;;) {
      // The first call asks only for the size and the second reads the value, which another
      // process may change in between. A larger value gives ERANGE and starts over; a smaller one,
      // say 6 bytes where 10 were announced, is cut to size below.
      const ssize_t size = ::getxattr(p.c_str(), n.c_str(), nullptr, 0);
      if (size < 0) {
        if (refused(errno)) break;
        failAttribute(error, errno, path);
        return std::nullopt;
      }
      PFData value(static_cast<std::size_t>(size));
      const ssize_t got = ::getxattr(p.c_str(), n.c_str(), value.data(), value.size());
      if (got < 0 && errno == ERANGE) continue;  // grew in between
      if (got < 0) {
        failAttribute(error, errno, path);
        return std::nullopt;
      }
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
  }
  std::lock_guard lock(gSidecarMutex);
  auto attributes = readSidecar(path, error);
  if (!attributes) return std::nullopt;
  auto it = attributes->find(n);
  // An entry that is not data counts as absent, with the same ENODATA the file system gives for a
  // missing attribute.
  if (it == attributes->end() || !it->second.isData()) {
    failAttribute(error, ENODATA, path);
    return std::nullopt;
  }
  return *it->second.dataValue();
}

[[nodiscard]] bool PFSetExtendedAttribute(std::string_view path, std::string_view name, const PFData& value, PFErrorRef* error) {
  if (!checkName(path, name, error)) return false;
  const std::string p(path), n = fullName(name);
  if (!gForceSidecar) {
    if (::setxattr(p.c_str(), n.c_str(), value.data(), value.size(), 0) == 0) return true;
    if (!refused(errno)) return failAttribute(error, errno, path);
  }
  // The lock covers both the read and the write. Otherwise two threads setting different names
  // could start from the same dictionary, and the later write would drop the other's attribute.
  std::lock_guard lock(gSidecarMutex);
  auto attributes = readSidecar(path, error);
  if (!attributes) return false;
  (*attributes)[n] = PFValue(value);
  return writeSidecar(path, *attributes, error);
}

[[nodiscard]] bool PFRemoveExtendedAttribute(std::string_view path, std::string_view name, PFErrorRef* error) {
  if (!checkName(path, name, error)) return false;
  const std::string p(path), n = fullName(name);
  if (!gForceSidecar) {
    if (::removexattr(p.c_str(), n.c_str()) == 0) return true;
    if (!refused(errno)) return failAttribute(error, errno, path);
  }
  std::lock_guard lock(gSidecarMutex);
  auto attributes = readSidecar(path, error);
  if (!attributes) return false;
  // A name that was not there ends the call before anything is written, so the sidecar stays as it
  // was.
  if (attributes->erase(n) == 0) return failAttribute(error, ENODATA, path);
  return writeSidecar(path, *attributes, error);
}

std::optional<std::vector<std::string>> PFListExtendedAttributes(std::string_view path, PFErrorRef* error) {
  const std::string p(path);
  std::vector<std::string> names;
  auto addName = [&](std::string_view full) {
    // "user.color" is listed as "color"; names in other namespaces and a bare "user." are skipped.
    if (full.size() > kPrefix.size() && full.substr(0, kPrefix.size()) == kPrefix)
      names.emplace_back(full.substr(kPrefix.size()));
  };
  bool useSidecar = gForceSidecar;
  while (!useSidecar) {
    const ssize_t size = ::listxattr(p.c_str(), nullptr, 0);
    if (size < 0) {
      if (refused(errno)) {
        useSidecar = true;
        break;
      }
      failAttribute(error, errno, path);
      return std::nullopt;
    }
    std::string buffer(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::listxattr(p.c_str(), buffer.data(), buffer.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) {
      failAttribute(error, errno, path);
      return std::nullopt;
    }
    buffer.resize(static_cast<std::size_t>(got));
    // The list holds names that each end in a zero byte: for "user.a" and "user.b" it is 14 bytes
    // long, and the position goes from 0 to 7 to 14.
    for (std::size_t at = 0; at < buffer.size();) {
      const std::size_t end = buffer.find('\0', at);
      addName(std::string_view(buffer).substr(at, (end == std::string::npos ? buffer.size() : end) - at));
      at = end == std::string::npos ? buffer.size() : end + 1;
    }
    break;
  }
  if (useSidecar) {
    std::lock_guard lock(gSidecarMutex);
    auto attributes = readSidecar(path, error);
    if (!attributes) return std::nullopt;
    // Sidecar keys are stored with the prefix, so they go through the same filter.
    for (const auto& [key, value] : *attributes) addName(key);
  }
  // The file system promises no order, so sorting gives both stores the same one.
  std::sort(names.begin(), names.end());
  return names;
}
