#pragma once
// A view model of the older layer: an object whose copy is itself.

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFCopying.h"

class LVMViewModel : public PFCopying {
  LVM_NO_OBSERVABLE_KEYS("a base of the older layer: the class that adopts it lists its keys");
};
