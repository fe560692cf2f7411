/*
 * Answers two questions about the running process, whether it is under test and where its
 * executable lies, the second by reading the /proc/self/exe link.
 */
#include "MentorixKit/core/values/MXKProcessInfoAdditions.h"

#include <unistd.h>

#include <cerrno>

#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "platform/lessonarykit/LSKProcessInfoAdditions.h"

bool mxk_isBeingTested() { return lsk_isBeingTested(); }

std::optional<std::string> mxk_processPathWithError(PFErrorRef* error) {
  char buffer[4096];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length < 0) {
    PFSetError(error, mxk_errorWithPOSIXCode(errno));
    return std::nullopt;
  }
  // A path that fills the whole buffer may have been cut.
  if (static_cast<std::size_t>(length) >= sizeof buffer) {
    PFSetError(error, mxk_errorWithPOSIXCode(ENAMETOOLONG));
    return std::nullopt;
  }
  // readlink writes no terminating zero, so the length has to be passed; 4095 bytes is the longest
  // path that gets here.
  return std::string(buffer, static_cast<std::size_t>(length));
}
