/*
 * Opens nothing: a given completion receives the unsupported-operation error before the call
 * returns.
 */
#include "MentorixKit/core/MXKNoOpWorkspacePrimitives.h"

#include "MentorixKit/core/MXKUnsupportedError.h"

void MXKNoOpWorkspacePrimitives::openURLCompletion(const PFURL&, std::function<void(PFErrorRef)> completion) {
  if (completion) completion(MXKUnsupportedOperationError());
}
