#pragma once
// The file errors MentorixKit reports (PFCocoaErrorDomain) for the file
// manager's POSIX failures, in their read or write variant.

#include "platform/foundation/PFError.h"

// Which way a file operation went, for choosing between the read and the
// write variant of a file error.
enum class MXKFileAccess { Read, Write };

// The file error (PFCocoaErrorDomain, with the POSIX error underneath and its
// path kept) for a POSIX-domain failure of the file manager; other errors pass
// unchanged. A missing item on a write counts as "no such file" unless
// `missingIsNoSuchFile` is false, when it reads as a failed read.
PFErrorRef MXKFileErrorFromPOSIX(const PFErrorRef& error, MXKFileAccess access, bool missingIsNoSuchFile = true);

// Stores the mapped error in `out` (when given) and answers false.
bool MXKFailWithFileError(PFErrorRef* out, PFErrorRef posix, MXKFileAccess access);
