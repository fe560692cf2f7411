/*
 * Keeps flags and an identifier as text in an extended attribute tied to one device and inode. A
 * read parses the text and drops a record whose device or inode differs from what stat reports. A
 * change reads the current record first, to carry its identifier over, and then writes a whole new
 * one. The descriptor functions share the stat and read helpers and report errors, while the path
 * lookup makes its own checks and answers with nothing on failure.
 */
#include "platform/foundation/PFDocumentIdentity.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/foundation/PFCrypto.h"

namespace {

constexpr const char* kDocumentIdentityAttribute = "user.com.vorel.lessonary.document-identity";

// The record that belongs to this inode; none (without error) when the
// attribute is missing, malformed or written for another inode.
[[nodiscard]] bool documentIdentityRead(int fd, const struct stat& st, std::optional<PFDocumentIdentityRecord>* out,
                          PFErrorRef* error) {
  char buffer[128];
  const ssize_t n = ::fgetxattr(fd, kDocumentIdentityAttribute, buffer, sizeof buffer);
  out->reset();
  if (n < 0) {
    // ERANGE means the value is larger than the buffer. The parser takes at most 127 bytes, so
    // such a value could not be valid and counts as malformed.
    if (errno == ENODATA || errno == ERANGE) return true;
    return PFSetError(error, PFError::posixError(errno));
  }
  auto record = PFParseDocumentIdentityRecord(buffer, static_cast<std::size_t>(n));
  if (record && record->device == static_cast<std::uint64_t>(st.st_dev) &&
      record->inode == static_cast<std::uint64_t>(st.st_ino))
    *out = record;
  return true;
}

// Only files and folders can carry the attribute (and be documents).
[[nodiscard]] bool documentIdentityStat(int fd, struct stat* st, PFErrorRef* error) {
  if (::fstat(fd, st) != 0) return PFSetError(error, PFError::posixError(errno));
  if (!S_ISREG(st->st_mode) && !S_ISDIR(st->st_mode)) return PFSetError(error, PFError::posixError(ENOTSUP));
  return true;
}

std::optional<std::int64_t> documentIdentityNewIdentifier() {
  auto bytes = PFSecureRandomBytes(8);
  if (!bytes.ok() || bytes.value().size() != 8) return std::nullopt;
  std::uint64_t value = 0;
  std::memcpy(&value, bytes.value().data(), 8);
  // Positive, never 0, and far from the integer bounds.
  return static_cast<std::int64_t>((value & 0x3FFFFFFFFFFFFFFFull) | 1ull);
}

}  // namespace

std::optional<PFDocumentIdentityRecord> PFParseDocumentIdentityRecord(const char* bytes, std::size_t length) {
  if (!bytes || length == 0 || length > 127) return std::nullopt;
  // Digits and single spaces only: sscanf alone would take signs, leading
  // blanks and values beyond the range.
  for (std::size_t i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (!((c >= '0' && c <= '9') || c == ' ' || (i == 0 && c == 'v'))) return std::nullopt;
    // A blank in the sscanf format matches a run of blanks of any length, so doubled and trailing
    // ones have to be turned away here.
    if (c == ' ' && (i + 1 == length || bytes[i + 1] == ' ')) return std::nullopt;
  }
  const std::string text(bytes, length);
  unsigned long long device = 0, inode = 0, flags = 0;
  long long identifier = 0;
  int consumed = 0;
  // sscanf does not reset errno on success, so an old value would make a good record fail the test
  // below.
  errno = 0;
  // %n stores the characters read so far and does not count as a conversion, hence 4. "v1 8 42 64
  // 7" is consumed to its full 12 characters and passes; with " 9" added, 12 of 14 are consumed
  // and the record is rejected.
  if (std::sscanf(text.c_str(), "v1 %llu %llu %llu %lld%n", &device, &inode, &flags, &identifier, &consumed) != 4 ||
      errno != 0 || static_cast<std::size_t>(consumed) != text.size() || flags > UINT32_MAX || identifier < 0)
    return std::nullopt;
  PFDocumentIdentityRecord record;
  record.device = device;
  record.inode = inode;
  record.flags = static_cast<std::uint32_t>(flags);
  record.identifier = identifier;
  return record;
}

std::string PFFormatDocumentIdentityRecord(const PFDocumentIdentityRecord& record) {
  // At the limits of the field types the text is 76 characters long, so it fits both this buffer
  // and the parser's 127 bytes.
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "v1 %llu %llu %llu %lld", static_cast<unsigned long long>(record.device),
                static_cast<unsigned long long>(record.inode), static_cast<unsigned long long>(record.flags),
                static_cast<long long>(record.identifier));
  return buffer;
}

[[nodiscard]] bool PFFetchDocumentFlags(int fileDescriptor, std::uint32_t* flags, PFErrorRef* error) {
  struct stat st;
  if (!documentIdentityStat(fileDescriptor, &st, error)) return false;
  std::optional<PFDocumentIdentityRecord> record;
  if (!documentIdentityRead(fileDescriptor, st, &record, error)) return false;
  // No usable record reads as flags 0 with success, so a caller cannot tell it from a record that
  // holds 0.
  if (flags) *flags = record ? record->flags : 0;
  return true;
}

// The given flags replace the whole set, so a caller that wants to change one bit fetches the
// others first.
[[nodiscard]] bool PFChangeDocumentFlags(int fileDescriptor, std::uint32_t flags, PFErrorRef* error) {
  struct stat st;
  if (!documentIdentityStat(fileDescriptor, &st, error)) return false;
  std::optional<PFDocumentIdentityRecord> current;
  if (!documentIdentityRead(fileDescriptor, st, &current, error)) return false;
  PFDocumentIdentityRecord record;
  record.device = static_cast<std::uint64_t>(st.st_dev);
  record.inode = static_cast<std::uint64_t>(st.st_ino);
  record.flags = flags;
  // Setting the flag again keeps the identifier: an item with 7 stays at 7. Without the flag the
  // record keeps its default of 0, and a later call that sets it draws a new number.
  if (flags & PFDocumentVersioningFlag) {
    if (current && current->identifier > 0) {
      record.identifier = current->identifier;
    } else {
      auto identifier = documentIdentityNewIdentifier();
      if (!identifier) return PFSetError(error, PFError::posixError(EIO));
      record.identifier = *identifier;
    }
  }
  const std::string value = PFFormatDocumentIdentityRecord(record);
  if (::fsetxattr(fileDescriptor, kDocumentIdentityAttribute, value.data(), value.size(), 0) != 0)
    return PFSetError(error, PFError::posixError(errno));
  return true;
}

std::optional<std::int64_t> PFDocumentIdentifierAtPath(std::string_view path) {
  const std::string p(path);
  struct stat st;
  // A symbolic link is turned away, and lgetxattr below does not follow links either, so the inode
  // and the attribute are both taken from the path itself.
  if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
  char buffer[128];
  const ssize_t n = ::lgetxattr(p.c_str(), kDocumentIdentityAttribute, buffer, sizeof buffer);
  if (n < 0) return std::nullopt;
  auto record = PFParseDocumentIdentityRecord(buffer, static_cast<std::size_t>(n));
  if (!record || record->device != static_cast<std::uint64_t>(st.st_dev) ||
      record->inode != static_cast<std::uint64_t>(st.st_ino) || !(record->flags & PFDocumentVersioningFlag) ||
      record->identifier <= 0)
    return std::nullopt;
  return record->identifier;
}
