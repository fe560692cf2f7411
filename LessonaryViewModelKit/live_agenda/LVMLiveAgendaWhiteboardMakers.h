#pragma once
// What the live agenda hands each registry: the class-session factory it
// makes hands every whiteboard this module's live agenda maker.

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"

void lvm_live_agenda_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers);
