// Tests may include the test-only layers.
#include "MentorixKit/core/Low.h"
#include "platform/other/Other.h"
