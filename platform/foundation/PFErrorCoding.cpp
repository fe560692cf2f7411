// Secure coding of PFError. Replaced by the archiving layer.
#include "platform/foundation/PFError.h"

PFError::PFError(PFCoder&) {}
void PFError::encodeWithCoder(PFCoder&) const {}
