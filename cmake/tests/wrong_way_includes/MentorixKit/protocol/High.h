#pragma once
#include "MentorixKit/core/Low.h"
#include "platform/layer/Base.h"
