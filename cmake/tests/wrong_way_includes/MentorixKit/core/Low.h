#pragma once
#include "MentorixKit/core/Low.h"
#include "MentorixKit/protocol/High.h"
