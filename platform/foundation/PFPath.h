#pragma once
// Path strings: the home root, lexical clean-up, and the checks that keep a
// path built from outside input inside its folder.

#include <string>
#include <string_view>

#include "platform/foundation/PFResult.h"

// $LESSONARY_HOME, or $HOME/.local/share/lessonary when it is unset or empty.
// Read afresh on every call.
std::string PFHomeDirectory();

// `base` + "/" + `component` (no doubled separators; an empty base gives the component).
std::string PFPathByAppendingComponent(std::string_view base, std::string_view component);
std::string PFLastPathComponent(std::string_view path);
std::string PFPathByDeletingLastPathComponent(std::string_view path);
// The extension after the last "." of the last component ("" for none and for
// names that only start with a dot).
std::string PFPathExtension(std::string_view path);
// Removes "." segments, doubled and trailing separators, and resolves ".."
// against the preceding segment (".." at the root stays at the root).
std::string PFStandardizedPath(std::string_view path);

// Turns `name` into exactly one safe path component: "/", NUL and control
// characters become "_", bytes that are not UTF-8 become "_", "." and ".."
// become "_" and "__", an empty name becomes "_", and the result is cut to 255
// bytes at a character boundary.
std::string PFSanitizedPathComponent(std::string_view name);

// Whether `child` lies strictly inside `folder` (the folder itself is not
// inside itself). Both are resolved: symbolic links in the parts that exist,
// then "." and "..", so a link pointing out of the folder is outside.
bool PFPathIsInside(std::string_view child, std::string_view folder);

// `folder` joined with the relative path `relative`; fails (POSIX EACCES
// with the path in the user info) when `relative` is absolute or the result,
// resolved as in PFPathIsInside, would not lie inside `folder`.
PFResult<std::string> PFPathByJoiningInside(std::string_view folder, std::string_view relative);
