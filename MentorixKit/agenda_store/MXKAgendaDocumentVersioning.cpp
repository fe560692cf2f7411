/*
 * Sets the platform's document-versioning flag on an agenda package, working through one open
 * descriptor: it reads the flags, stops if the mark is there, and otherwise writes them back with
 * it added.
 */
#include "MentorixKit/agenda_store/MXKAgendaDocumentVersioning.h"

#include <fcntl.h>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/core/files/MXKFileDescriptor.h"
#include "MentorixKit/core/files/MXKFileSystemPrimitives.h"
#include "platform/foundation/PFDocumentIdentity.h"

PFResult<bool> mxk_markAgendaPackageForDocumentVersioning(MXKFileSystemPrimitives& fileSystem, const PFURL& url) {
  auto orCode = [](const PFErrorRef& error, long code) { return error ? error : MXKError(code); };
  PFErrorRef error;
  // With O_NOFOLLOW the open fails when the last path component is a symbolic link, so a link's
  // target is never marked.
  auto descriptor = fileSystem.openURLOptions(url, O_NOFOLLOW, &error);
  if (!descriptor) return orCode(error, MXKErrorCodeFileNotFound);
  std::uint32_t flags = 0;
  if (!descriptor->fetchFlags(&flags, &error)) return orCode(error, MXKErrorCodeFileMissingResources);
  if (flags & PFDocumentVersioningFlag) return false;
  // The new bit is OR-ed into the flags just read, so the others keep their values.
  if (!descriptor->changeFlags(flags | PFDocumentVersioningFlag, &error))
    return orCode(error, MXKErrorCodeFileMissingResources);
  descriptor->close();
  return true;
}
