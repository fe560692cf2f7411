// Tests may include the stand-in app, the test-only layers, test kits and MentorixKit's test-only modules.
#include "LessonaryViewModelKit/foundation/LVMLow.h"
#include "app/StandIn.h"
#include "platform/layer/testkit/Fake.h"
#include "platform/other/Other.h"
#include "MentorixKit/kit/Fixture.h"
