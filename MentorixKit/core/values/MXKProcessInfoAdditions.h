#pragma once
// Facts about the own process.

#include <optional>
#include <string>

#include "platform/foundation/PFError.h"

// Whether the process is run by the test suite.
bool mxk_isBeingTested();
// The executable path of the own process; nothing, with a POSIX-domain error
// of the C library's error number, when it cannot be read.
[[nodiscard]] std::optional<std::string> mxk_processPathWithError(PFErrorRef* error = nullptr);
