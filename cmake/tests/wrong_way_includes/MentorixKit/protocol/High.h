#pragma once
#include "MentorixKit/core/Low.h"
