#include "LessonaryViewModelKit/foundation/texts/LVMLoggers.h"

#include "MentorixKit/core/setup/MXKLoggers.h"

// The model library's logger of the same subsystem and category: one handle
// for both libraries.
const PFLogger& lvm_lessonaryGeneral() { return mxk_lessonaryGeneral(); }
const PFLogger& LSKLogGeneral() { return mxk_lessonaryGeneral(); }
