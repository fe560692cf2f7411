#pragma once
// A handle that ends what it stands for (a timer, an observation, a
// subscription) when cancelled. It is the foundation's cancelable, so handles
// of either layer can be kept and passed alike.

#include "platform/foundation/PFCancelable.h"

using LSKCancelable = PFCancelable;
using LSKCancelableRef = PFCancelableRef;
