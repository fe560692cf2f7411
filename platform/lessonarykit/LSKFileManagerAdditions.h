#pragma once
// File helpers.

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFURL.h"

class PFFileManager;

// Removes the file, symbolic link (never its target) or folder tree at a file
// URL. An item that is not there is success. Refuses, with a POSIX EACCES
// error, a URL that is not a file URL or whose path does not lie inside
// LESSONARY_HOME: nothing outside the system's own folder is ever removed.
[[nodiscard]] bool lsk_safeRemoveItemAtURL(PFFileManager& fileManager, const PFURL& url, PFErrorRef* error = nullptr);
