#pragma once
// A view model of the older layer: an object whose copy is itself.

#include "platform/foundation/PFCopying.h"

class LVMViewModel : public PFCopying {};
