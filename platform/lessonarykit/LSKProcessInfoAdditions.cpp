/*
 * Compares one environment variable with "1"; unset, empty or "true" all give false.
 */
#include "platform/lessonarykit/LSKProcessInfoAdditions.h"

#include <cstdlib>
#include <cstring>

bool lsk_isBeingTested() {
  const char* value = std::getenv(LSKBeingTestedEnvironmentVariable);
  return value && std::strcmp(value, "1") == 0;
}
