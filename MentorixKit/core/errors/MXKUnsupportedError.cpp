/*
 * Forwards to the LSK constructor, sparing callers its header.
 */
#include "MentorixKit/core/errors/MXKUnsupportedError.h"

#include "platform/lessonarykit/LSKError.h"

PFErrorRef MXKUnsupportedOperationError() { return LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported); }
