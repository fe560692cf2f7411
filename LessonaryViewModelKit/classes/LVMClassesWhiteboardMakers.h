#pragma once
// The registry entries the classes module owns: the shared teacher view
// model and the teacher button made with it, one of each per registry.

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"

void lvm_classes_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers);
