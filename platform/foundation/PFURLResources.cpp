/*
 * Reads and writes file properties by key, translating between PFValue dictionaries and file
 * attributes, timestamps and an extended attribute. Reading takes one set of attributes for the
 * path and answers the keys from it, with separate lookups for the document identifier and hidden
 * extension. Writing checks all the values before it changes the file. The hidden-extension mark
 * links the two: setting it alters the display name and leaves the real name alone.
 */
#include "platform/foundation/PFURLResources.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>

#include "platform/foundation/PFDocumentIdentity.h"
#include "platform/foundation/PFExtendedAttributes.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

namespace {

constexpr const char* kHiddenExtensionAttribute = "com.vorel.lessonary.hidden-extension";

// Only a value starting with '1' counts; a missing or empty attribute means the extension is
// shown.
bool hasHiddenExtension(std::string_view path) {
  auto value = PFGetExtendedAttribute(path, kHiddenExtensionAttribute);
  return value && !value->empty() && (*value)[0] == '1';
}

// Carries the key as well as the path, so the caller can tell which value was refused.
PFErrorRef keyError(int err, std::string_view path, const std::string& key) {
  PFValue::Dictionary info{{PFFilePathErrorKey, std::string(path)}, {"NSURLResourceKey", key}};
  return PFError::posixError(err, std::move(info));
}

}  // namespace

std::string PFDisplayNameAtPath(std::string_view path) {
  std::string name = PFLastPathComponent(path);
  const std::string extension = PFPathExtension(name);
  // The extra 1 is the dot: "Notes.txt" goes from 9 characters to 5, "Notes".
  if (!extension.empty() && hasHiddenExtension(path)) name.resize(name.size() - extension.size() - 1);
  return name;
}

std::optional<PFValue::Dictionary> PFResourceValuesForKeys(std::string_view path, const std::vector<std::string>& keys,
                                                           PFErrorRef* error) {
  // If this read fails, no key is answered, not even those that need only the path.
  auto attributes = PFFileManager::defaultManager().attributesOfItemAtPath(path, false, error);
  if (!attributes) return std::nullopt;
  // Unknown keys and values the file lacks are left out, so callers must test for presence.
  PFValue::Dictionary out;
  for (const auto& key : keys) {
    if (key == PFURLCreationDateKey) {
      if (attributes->creationDate) out[key] = *attributes->creationDate;
    } else if (key == PFURLIsDirectoryKey) {
      out[key] = attributes->isDirectory();
    } else if (key == PFURLIsRegularFileKey) {
      out[key] = attributes->type == PFFileAttributes::Type::Regular;
    } else if (key == PFURLDocumentIdentifierKey) {
      if (auto identifier = PFDocumentIdentifierAtPath(path)) out[key] = *identifier;
    } else if (key == PFURLIsSymbolicLinkKey) {
      out[key] = attributes->type == PFFileAttributes::Type::SymbolicLink;
    } else if (key == PFURLContentModificationDateKey) {
      out[key] = attributes->modificationDate;
    } else if (key == PFURLLocalizedNameKey) {
      out[key] = PFDisplayNameAtPath(path);
    } else if (key == PFURLNameKey) {
      out[key] = PFLastPathComponent(path);
    } else if (key == PFURLPathKey) {
      out[key] = std::string(path);
    } else if (key == PFURLFileSizeKey) {
      if (attributes->type == PFFileAttributes::Type::Regular) out[key] = static_cast<std::int64_t>(attributes->size);
    } else if (key == PFURLHasHiddenExtensionKey) {
      out[key] = hasHiddenExtension(path);
    }
  }
  return out;
}

[[nodiscard]] bool PFSetResourceValues(std::string_view path, const PFValue::Dictionary& values, PFErrorRef* error) {
  // First pass, without side effects: a wrong type gives EINVAL and an unsupported key ENOTSUP
  // before anything is written. The second pass relies on it when it dereferences the values.
  for (const auto& [key, value] : values) {
    if (key == PFURLContentModificationDateKey) {
      if (!value.dateValue()) return PFSetError(error, keyError(EINVAL, path, key));
    } else if (key == PFURLHasHiddenExtensionKey) {
      if (!value.boolValue()) return PFSetError(error, keyError(EINVAL, path, key));
    } else {
      return PFSetError(error, keyError(ENOTSUP, path, key));
    }
  }
  if (!PFFileManager::defaultManager().fileExistsAtPath(path)) return PFSetError(error, PFFileError(ENOENT, path));
  for (const auto& [key, value] : values) {
    if (key == PFURLContentModificationDateKey) {
      const double unix = value.dateValue()->timeIntervalSince1970();
      struct timespec times[2];
      times[0].tv_sec = 0;
      // Leaves the access time as it is; tv_sec is then ignored.
      times[0].tv_nsec = UTIME_OMIT;
      // Rounding down keeps the nanoseconds non-negative before 1970: -1.25 becomes -2 seconds
      // plus 750000000, where truncation would give a negative count that utimensat refuses.
      const double whole = std::floor(unix);
      times[1].tv_sec = static_cast<time_t>(whole);
      times[1].tv_nsec = static_cast<long>((unix - whole) * 1e9);
      // The copy supplies the terminating NUL that a string_view does not promise.
      if (::utimensat(AT_FDCWD, std::string(path).c_str(), times, 0) != 0)
        return PFSetError(error, PFFileError(errno, path));
    } else if (key == PFURLHasHiddenExtensionKey) {
      if (*value.boolValue()) {
        if (!PFSetExtendedAttribute(path, kHiddenExtensionAttribute, PFDataFromString("1"), error)) return false;
      } else {
        PFErrorRef removeError;
        // ENODATA means the attribute was already absent, which is the state asked for, so it
        // counts as success.
        if (!PFRemoveExtendedAttribute(path, kHiddenExtensionAttribute, &removeError) &&
            !removeError->isErrorWithDomainCode(PFPOSIXErrorDomain, ENODATA))
          return PFSetError(error, removeError);
      }
    }
  }
  return true;
}
