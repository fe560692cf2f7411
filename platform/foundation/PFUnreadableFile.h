#pragma once
// A store file that could not be read is never written over: it is moved
// aside next to itself, under a name that says so, and the store starts
// empty. The bytes stay for a person (or a later version that can read them)
// to recover; the log names the path.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFError.h"

// Renames the item at `path` (a file, or a folder standing where a file
// should be) to "<name>.unreadable-<UTC date and time>" in the same folder,
// with "-2", "-3"... when that name is taken; nothing is ever replaced. Logs
// the new path with `reason`. Returns the new path, or nothing (with the
// error stored) when the item could not be moved; the caller must then leave
// the item alone.
std::optional<std::string> PFMoveAsideUnreadableItem(std::string_view path, const PFErrorRef& reason,
                                                     PFErrorRef* error = nullptr);

// Whether a read failed for a reason that says nothing about the file itself
// (out of descriptors or memory, interrupted, an I/O error): such a file is
// left where it is, and not written over either.
bool PFIsPassingReadFailure(const PFErrorRef& error);

// Whether a file name is one that PFMoveAsideUnreadableItem gives.
bool PFIsUnreadableItemName(std::string_view name);
