#pragma once
// The shell's registry makers: the app root and the editor-window restoration.

#include "LessonaryViewModelKit/foundation/globals/LVMWhiteboardMakers.h"

void lvm_shell_registerWhiteboardMakers(LVM::Whiteboard::Makers& makers);
