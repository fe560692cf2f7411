#pragma once
// The registry entries the class session owns: the view-model factory and
// the controller provider, one of each per registry, made on first read.

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"

void lvm_session_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers);
