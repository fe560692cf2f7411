/*
 * Sorts POSIX codes into a few groups, picks the read or write variant where a group has both, and
 * keeps the original error underneath.
 */
#include "MentorixKit/core/files/MXKFileErrorMapping.h"

#include <cerrno>

#include "MentorixKit/core/files/MXKConcreteFileSystemPrimitives.h"
#include "platform/foundation/PFFileManager.h"

PFErrorRef MXKFileErrorFromPOSIX(const PFErrorRef& error, MXKFileAccess access, bool missingIsNoSuchFile) {
  // Null and errors from other domains come back as they are.
  if (!error || error->domain() != PFPOSIXErrorDomain) return error;
  long code;
  switch (error->code()) {
    case ENOENT:
    case ENOTDIR:
      // ENOENT on a write gives MXKFileNoSuchFileError by default and MXKFileReadNoSuchFileError
      // when missingIsNoSuchFile is false; a read ignores that flag.
      code = access == MXKFileAccess::Read || !missingIsNoSuchFile ? MXKFileReadNoSuchFileError : MXKFileNoSuchFileError;
      break;
    case EEXIST:
    case ENOTEMPTY:
      code = MXKFileWriteFileExistsError;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      code = access == MXKFileAccess::Read ? MXKFileReadNoPermissionError : MXKFileWriteNoPermissionError;
      break;
    case ENOSPC:
    case EDQUOT:
      code = MXKFileWriteOutOfSpaceError;
      break;
    default:
      code = access == MXKFileAccess::Read ? MXKFileReadUnknownError : MXKFileWriteUnknownError;
  }
  PFValue::Dictionary info{{PFUnderlyingErrorKey, PFErrorValue(error)}};
  // Repeated at the top level so callers find the path without unwrapping the underlying error.
  const PFValue& path = error->userInfoValue(PFFilePathErrorKey);
  if (!path.isNull()) info[PFFilePathErrorKey] = path;
  return PFError::errorWithDomain(PFCocoaErrorDomain, code, std::move(info));
}

bool MXKFailWithFileError(PFErrorRef* out, PFErrorRef posix, MXKFileAccess access) {
  return PFSetError(out, MXKFileErrorFromPOSIX(posix, access));
}
