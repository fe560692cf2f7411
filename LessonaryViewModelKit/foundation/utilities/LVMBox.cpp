/*
 * Builds the fatal message out of line, with "nil" for an empty box, whose null contents have no
 * class name to ask for.
 */
#include "LessonaryViewModelKit/foundation/utilities/LVMBox.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

void lvm_boxHoldsWrongClass(const std::string& expected, const PFObject* contents) {
  PFFatal(PFFormat("expected %@, got %@", expected, contents ? contents->className() : std::string("nil")));
}
