#pragma once
// The descriptor is a plain value that the class session's summary carries
// too, so it lives with the other values in core.
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"
