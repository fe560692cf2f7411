// Tests may include the test-only layers and test kits.
#include "MentorixKit/core/Low.h"
#include "platform/layer/testkit/Fake.h"
#include "platform/other/Other.h"
#include "MentorixKit/kit/Fixture.h"
