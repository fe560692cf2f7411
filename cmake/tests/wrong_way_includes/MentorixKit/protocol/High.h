#pragma once
#include "MentorixKit/core/Low.h"
#include "platform/layer/Base.h"
#include "platform/layer/testkit/Fake.h"
#include "LessonaryViewModelKit/foundation/LVMLow.h"
#include "MentorixKit/kit/Fixture.h"
