#pragma once
// A test-only module may include what it declares, test-only layers and test kits too.
#include "MentorixKit/protocol/High.h"
#include "platform/layer/testkit/Fake.h"
#include "platform/other/Other.h"
