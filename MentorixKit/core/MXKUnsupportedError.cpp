#include "MentorixKit/core/MXKUnsupportedError.h"

#if __has_include("platform/lessonarykit/LSKError.h")
#include "platform/lessonarykit/LSKError.h"
#endif

PFErrorRef MXKUnsupportedOperationError() {
#if __has_include("platform/lessonarykit/LSKError.h")
  return LSKErrorWithCodeAndUserInfo(112);
#else
  return PFError::errorWithDomain("LSKErrorDomain", 112);
#endif
}
