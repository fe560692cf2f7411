#pragma once
// Loggers that several files of the framework share, each made once on first
// use. A category that one file alone logs under keeps its logger in that
// file. The framework never logs under the model library's categories
// (MentorixKit/core/setup/MXKLoggers.h), which it cannot include.

#include "platform/foundation/PFLogger.h"

// "com.vorel.lessonary", "Configuration": configuration files and restrictions.
const PFLogger& lsk_lessonaryConfiguration();
