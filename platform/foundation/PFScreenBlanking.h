#pragma once
// Whether this user's screen is blanked, as a notify name (PFNotify): its
// state is 0 while the screen shows something and 1 while it is blanked. The
// session's screen saver or power manager posts it through
// PFPostScreenBlanked (so does a test); observers register for the name and
// read the state on each post.

#include <cstdint>

#include "platform/foundation/PFNotify.h"

inline constexpr const char* PFScreenBlankedNotifyName = "com.vorel.display.screen-blanked";

// Sets the state of `name` to 1 (blanked) or 0 and posts it.
PFNotify::Status PFPostScreenBlanked(bool blanked, const char* name = PFScreenBlankedNotifyName);

// Reads the state through a registration of the name; answers the read's
// status, and `*blanked` only on success. Any state other than 0 is blanked.
PFNotify::Status PFReadScreenBlanked(int token, bool* blanked);
