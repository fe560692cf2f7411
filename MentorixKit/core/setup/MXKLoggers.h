#pragma once
// The model library's two loggers, each made once on first use.

#include "platform/foundation/PFLogger.h"

// "com.vorel.lessonary", "General".
const PFLogger& mxk_lessonaryGeneral();
// "com.vorel.lessonary", "Asset Resolver".
const PFLogger& mxk_lessonaryAssetResolver();
