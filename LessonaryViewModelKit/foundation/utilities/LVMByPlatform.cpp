/*
 * Reads the build flag out of line, so that users of the template need not include the MentorixKit
 * headers.
 */
#include "LessonaryViewModelKit/foundation/utilities/LVMByPlatform.h"

#include "MentorixKit/core/primitives/MXKPlatformPrimitives.h"
#include "MentorixKit/core/primitives/MXKPrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

bool lvm_isDeskonKestrix() { return MXK::P()->platform()->isDeskonKestrix(); }
