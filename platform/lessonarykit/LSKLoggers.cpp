/*
 * Builds the logger on first call and returns that same one afterwards.
 */
#include "platform/lessonarykit/LSKLoggers.h"

const PFLogger& lsk_lessonaryConfiguration() {
  static const PFLogger logger("com.vorel.lessonary", "Configuration");
  return logger;
}
