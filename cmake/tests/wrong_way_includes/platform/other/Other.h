#pragma once
#include "platform/layer/Base.h"
