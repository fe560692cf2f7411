/*
 * Forwards an access-list request to whatever tools the loader supplies and turns their status
 * into a bool and an error.
 */
#include "extension_host/MXDConcreteQPFPrimitives.h"

#include "MentorixKit/core/errors/MXKErrorAdditions.h"
#include "platform/lessonarykit/LSKError.h"

std::shared_ptr<MXDQPFToolsInterface> MXDLoadQPFToolsInterface() { return nullptr; }

bool MXDConcreteQPFPrimitives::addApplicationPathToACLForPersistentID(const std::string& path,
                                                                      const PFData& persistentID, PFErrorRef* error) {
  // An empty loader is treated like one that finds no tools.
  auto tools = loader_ ? loader_() : nullptr;
  if (!tools || !tools->respondsToAddAppPathToACLForPersistRef()) {
    PFSetError(error, LSKErrorWithCodeAndUserInfo(LSKErrorMissingItem,
                                                  {{kLSKItemNameErrorKey, "addAppPath:toACLForPersistRef:"}}));
    return false;
  }
  // Relies on status 0 mapping to a null error, since the result below is read from that alone.
  PFErrorRef failure = mxk_errorWithOSStatus(tools->addAppPathToACLForPersistRef(path, persistentID));
  if (failure) PFSetError(error, failure);
  return failure == nullptr;
}
