#pragma once
#include "MentorixKit/core/Low.h"
#include "MentorixKit/protocol/High.h"
#include "platform/layer/Base.h"
#include "platform/other/Other.h"
