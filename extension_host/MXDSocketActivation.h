#pragma once
// The admin socket a service manager hands the daemon (socket activation:
// LISTEN_FDS and LISTEN_PID, read once and then cleared so that no child
// takes them for its own).
//
// Nothing passed: nothing, and the daemon listens itself. One Unix stream
// socket listening at the expected path: its descriptor. Anything else (more
// than one, another kind of socket, another path, such as a unit that names
// another home than $LESSONARY_HOME): an error that names what was passed,
// and the daemon does not start, rather than serving a home no client dials.

#include <optional>
#include <string>

#include "platform/foundation/PFError.h"

std::optional<int> MXDTakePassedAdminSocket(const std::string& expectedPath, PFErrorRef* error);
