#pragma once
// The view-model library's logger: subsystem "com.vorel.lessonary",
// category "General", made once on first use and shared by the newer view
// models (lvm_lessonaryGeneral) and the older layer (LSKLogGeneral). Public
// arguments are marked "%{public}@". Safe from any thread.

#include "platform/foundation/PFLogger.h"

const PFLogger& lvm_lessonaryGeneral();
const PFLogger& LSKLogGeneral();
