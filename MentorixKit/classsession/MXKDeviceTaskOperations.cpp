// The handlers that ask the hub about its devices or change its browsing:
// fetch devices, disconnect a device, browse for nearby students.

#include <algorithm>

#include "MentorixKit/catalog/MXKCatalogOperationSupport.h"
#include "MentorixKit/classsession/MXKBrowseForNearbyDevicesOperation.h"
#include "MentorixKit/classsession/MXKClassSessionHandlerSupport.h"
#include "MentorixKit/classsession/MXKDisconnectDeviceOperation.h"
#include "MentorixKit/classsession/MXKFetchDevicesOperation.h"
#include "MentorixKit/classsession/MXKLessonaryManager.h"
#include "MentorixKit/core/values/MXKDevice.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"

// --- Fetch devices ------------------------------------------------------------

bool MXKFetchDevicesOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  return mxk_validatedRequest<MXKFetchDevicesRequest>(request, error) != nullptr;
}

// Answers at once from the hub's current lists, connected devices first and then those still
// authorizing, and asks no device anything.
void MXKFetchDevicesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto fetch = std::static_pointer_cast<MXKFetchDevicesRequest>(request);
  auto hub = mxk_daemonLessonaryManager();
  std::vector<std::shared_ptr<MXKDevice>> devices = hub->connectedDevices();
  auto authorizing = hub->authorizingDevices();
  devices.insert(devices.end(), authorizing.begin(), authorizing.end());
  const auto& wanted = fetch->deviceIdentifiers();
  std::vector<MXKDeviceRef> listed;
  for (const auto& device : devices) {
    // An absent list and an empty one both mean no filter.
    if (wanted && !wanted->empty()) {
      const auto identifier = device->identifier();
      // A device without an identifier cannot match a filter, but it is listed when there is none.
      // With devices "A", one unidentified and "B", asking for "A" yields only "A", while an empty
      // list yields all three.
      if (!identifier || std::find(wanted->begin(), wanted->end(), *identifier) == wanted->end()) continue;
    }
    listed.push_back(device);
  }
  auto result = std::make_shared<MXKFetchDevicesResultObject>();
  // Despite the setter's name, the result also carries the authorizing devices gathered above.
  result->setConnectedDevices(std::move(listed));
  endOperationWithResultObject(result);
}

// --- Disconnect ---------------------------------------------------------------

bool MXKDisconnectDeviceOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error) {
  auto disconnect = mxk_validatedRequest<MXKDisconnectDeviceRequest>(request, error);
  return disconnect && mxk_requireField(disconnect->deviceIdentifier().has_value(), "deviceIdentifier", error);
}

// Hands the identifier to the hub and ends with an empty result straight away. Success means the
// hub was asked, not that the device has gone.
void MXKDisconnectDeviceOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  auto disconnect = std::static_pointer_cast<MXKDisconnectDeviceRequest>(request);
  mxk_daemonLessonaryManager()->disconnectDeviceWithIdentifier(*disconnect->deviceIdentifier());
  endOperationWithResultObject(nullptr);
}

// --- Browse for nearby students -------------------------------------------------

bool MXKBrowseForNearbyDevicesOperation::validateRequest(const std::shared_ptr<KXTTaskRequest>& request,
                                                         PFErrorRef* error) {
  return mxk_validatedRequest<MXKBrowseForNearbyDevicesRequest>(request, error) != nullptr;
}

// On success the handler does not end: it stays running for as long as the requester wants to
// browse, and cancelling it is what stops the browse.
void MXKBrowseForNearbyDevicesOperation::runWithRequest(const std::shared_ptr<KXTTaskRequest>&) {
  PFErrorRef error;
  // A failed start ends the handler with startedBrowsing_ still false, so a later cancel gives
  // nothing back.
  if (!mxk_daemonLessonaryManager()->startBrowseForNearbyStudentsWithError(&error)) return endOperationWithError(error);
  startedBrowsing_ = true;
  // Cancelled while it was on its way here: the browse it just took is
  // given back at once.
  if (isCanceled()) cancelIfNeeded();
}

// The cancel runs on the main thread and may come before the browse has started; cancelIfNeeded
// then returns, and the check at the end of runWithRequest does the work.
void MXKBrowseForNearbyDevicesOperation::didCancel() {
  auto self = sharedAs<MXKBrowseForNearbyDevicesOperation>();
  PFRunLoop::main().performBlock([self] { self->cancelIfNeeded(); });
}

void MXKBrowseForNearbyDevicesOperation::cancelIfNeeded() {
  // Only a handler that holds its count of the browse gives one back.
  if (!isExecuting() || !startedBrowsing_) return;
  // Cleared before stopping, so that when both runWithRequest and the block from didCancel get
  // here for one cancel, the browse is given back once.
  startedBrowsing_ = false;
  PFErrorRef error;
  // If stopping fails, that error ends the handler in place of the cancelled one.
  if (!mxk_daemonLessonaryManager()->stopBrowsingForNearbyStudentsWithError(&error)) return endOperationWithError(error);
  endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
}
