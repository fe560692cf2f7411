#pragma once
// The registry entries the agenda library owns: the asset bookmark resolver,
// one per registry, made on first read.

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"

void lvm_agenda_library_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers);
