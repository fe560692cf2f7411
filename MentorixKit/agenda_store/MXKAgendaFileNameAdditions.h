#pragma once
// String helpers for agenda file names. (The file-name sanitiser,
// mxk_stringBySanitizingFileNameWithReplacement, is core's.)

#include <string>
#include <string_view>

// The name without its last path extension: "Plan.lessonagenda" is "Plan";
// a name without one, or one whose only dot leads it (".hidden"), is kept.
std::string mxk_deletingPathExtension(std::string_view name);
