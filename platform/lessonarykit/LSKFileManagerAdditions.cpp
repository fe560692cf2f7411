/*
 * Deletes an item only after its URL passes two checks, for a file URL and for a path inside the
 * home directory.
 */
#include "platform/lessonarykit/LSKFileManagerAdditions.h"

#include <cerrno>

#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFPath.h"

[[nodiscard]] bool lsk_safeRemoveItemAtURL(PFFileManager& fileManager, const PFURL& url, PFErrorRef* error) {
  if (!url.isFileURL()) return PFSetError(error, PFFileError(EACCES, url.absoluteString()));
  const std::string path = url.path();
  if (!PFPathIsInside(path, PFHomeDirectory())) return PFSetError(error, PFFileError(EACCES, path));
  PFErrorRef statError;
  if (!fileManager.attributesOfItemAtPath(path, false, &statError)) {
    // Already gone counts as done; other lookup failures go to the caller and nothing is removed.
    if (statError && statError->code() == ENOENT) return true;
    return PFSetError(error, statError);
  }
  return fileManager.removeItemAtPath(path, error);
}
