#pragma once
// The model library's loggers, one per category of the subsystem
// "com.vorel.lessonary", each made once on first use. Code of the library and
// of its programs logs through these and makes no PFLogger of its own.

#include "platform/foundation/PFLogger.h"

// "com.vorel.lessonary", "General".
const PFLogger& mxk_lessonaryGeneral();
// "com.vorel.lessonary", "Operation".
const PFLogger& mxk_lessonaryOperation();
// "com.vorel.lessonary", "VSM": the school directory and its certificates.
const PFLogger& mxk_lessonaryVSM();
// "com.vorel.lessonary", "Asset Resolver".
const PFLogger& mxk_lessonaryAssetResolver();

// The window of a log batch of per-device lines (a request sent to each
// device of a class, each answer): a class's requests and answers arrive
// over many turns of the main loop, within a second even on a loaded
// machine, so that a lock of the class writes one line of each kind.
inline constexpr double kMXKDeviceLogBatchWindowSeconds = 1.0;
