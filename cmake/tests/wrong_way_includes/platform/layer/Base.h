#pragma once
#include "platform/layer/Base.h"
  #  include <MentorixKit/core/Low.h>
