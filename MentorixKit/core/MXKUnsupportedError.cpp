/*
 * Supplies the shared unsupported-operation error, built from LSKErrorUnsupported without extra
 * user info.
 */
#include "MentorixKit/core/MXKUnsupportedError.h"

#include "platform/lessonarykit/LSKError.h"

PFErrorRef MXKUnsupportedOperationError() { return LSKErrorWithCodeAndUserInfo(LSKErrorUnsupported); }
