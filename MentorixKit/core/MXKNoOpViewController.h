#pragma once
// Content that shows nothing.

#include "MentorixKit/core/MXKViewController.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpViewController : public PFObject, public MXKViewController {};
