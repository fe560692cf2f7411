#pragma once
#include "LessonaryViewModelKit/foundation/LVMLow.h"
#include "MentorixKit/core/Low.h"
#include "app/StandIn.h"
#include "MentorixKit/kit/Fixture.h"
