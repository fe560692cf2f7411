#pragma once
// The class-management layer's "unsupported" error (code 112, no user
// info) that do-nothing primitives hand out where a real one would work.

#include "platform/foundation/PFError.h"

PFErrorRef MXKUnsupportedOperationError();
