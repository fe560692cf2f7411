#pragma once
// Content that shows nothing.

#include "MentorixKit/core/primitives/MXKViewController.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpViewController : public PFObject, public MXKViewController {};
