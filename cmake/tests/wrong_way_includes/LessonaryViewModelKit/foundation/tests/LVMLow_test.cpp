// Tests may include the stand-in app, the test-only layers and test kits.
#include "LessonaryViewModelKit/foundation/LVMLow.h"
#include "app/StandIn.h"
#include "platform/layer/testkit/Fake.h"
#include "platform/other/Other.h"
