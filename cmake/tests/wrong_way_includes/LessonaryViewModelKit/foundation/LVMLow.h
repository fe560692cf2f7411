#pragma once
#include "LessonaryViewModelKit/foundation/LVMLow.h"
#include "LessonaryViewModelKit/session/LVMHigh.h"
#include "MentorixKit/protocol/High.h"
#include "platform/layer/Base.h"
