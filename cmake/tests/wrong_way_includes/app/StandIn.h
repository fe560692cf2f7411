#pragma once
#include "LessonaryViewModelKit/session/LVMHigh.h"
