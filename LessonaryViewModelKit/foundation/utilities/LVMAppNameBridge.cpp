/*
 * Fetches the name out of line, so that users of the bridge's header need not include the globals
 * and primitives.
 */
#include "LessonaryViewModelKit/foundation/utilities/LVMAppNameBridge.h"

#include "LessonaryViewModelKit/foundation/globals/LVMGlobals.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMAppStatePrimitives.h"
#include "LessonaryViewModelKit/foundation/primitives/LVMPrimitives.h"

std::string LVMAppNameBridge::appName() { return LVM::P()->appStatePrimitives()->appName(); }
