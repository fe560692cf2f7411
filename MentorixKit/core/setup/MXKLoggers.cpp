#include "MentorixKit/core/setup/MXKLoggers.h"

const PFLogger& mxk_lessonaryGeneral() {
  static const PFLogger logger("com.vorel.lessonary", "General");
  return logger;
}

const PFLogger& mxk_lessonaryOperation() {
  static const PFLogger logger("com.vorel.lessonary", "Operation");
  return logger;
}

const PFLogger& mxk_lessonaryVSM() {
  static const PFLogger logger("com.vorel.lessonary", "VSM");
  return logger;
}

const PFLogger& mxk_lessonaryAssetResolver() {
  static const PFLogger logger("com.vorel.lessonary", "Asset Resolver");
  return logger;
}
