/*
 * Answers requests to open a URL with the unsupported-operation error, passed to the completion
 * before the call returns. An empty completion is skipped, because calling an empty std::function
 * throws.
 */
#include "MentorixKit/core/primitives/MXKNoOpWorkspacePrimitives.h"

#include "MentorixKit/core/errors/MXKUnsupportedError.h"

void MXKNoOpWorkspacePrimitives::openURLCompletion(const PFURL&, std::function<void(PFErrorRef)> completion) {
  if (completion) completion(MXKUnsupportedOperationError());
}

// Defined on the base class, so a workspace that doesn't override it inherits this failure.
void MXKWorkspacePrimitives::openURLWithApplicationURLCompletion(const PFURL&, const PFURL&,
                                                                 std::function<void(PFErrorRef)> completion) {
  if (completion) completion(MXKUnsupportedOperationError());
}
