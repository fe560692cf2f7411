#include "MentorixKit/core/setup/MXKLoggers.h"

// The loggers are never destroyed: work still running on a worker thread
// while the process exits may log.

const PFLogger& mxk_lessonaryGeneral() {
  static const PFLogger* logger = new PFLogger("com.vorel.lessonary", "General");
  return *logger;
}

const PFLogger& mxk_lessonaryOperation() {
  static const PFLogger* logger = new PFLogger("com.vorel.lessonary", "Operation");
  return *logger;
}

const PFLogger& mxk_lessonaryVSM() {
  static const PFLogger* logger = new PFLogger("com.vorel.lessonary", "VSM");
  return *logger;
}

const PFLogger& mxk_lessonaryAssetResolver() {
  static const PFLogger* logger = new PFLogger("com.vorel.lessonary", "Asset Resolver");
  return *logger;
}
