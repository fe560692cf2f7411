/*
 * Decides by C++ type how a request and its outcome are treated, looking inside a pair or device
 * wrapper first where errors and the unlock status are concerned. The batch filter runs each
 * operation through mxk_effectiveErrorForErrorForClassMember, which searches the error chain for
 * app locks. The other functions build requests: the one to perform locally, and a lock request
 * with its label. Nothing is remembered between calls but the set of class names, which is made
 * once.
 */
#include "MentorixKit/client/MXKTaskRequestBehaviourAdditions.h"

#include "MentorixKit/core/setup/MXKLoggers.h"
#include "MentorixKit/core/storage/MXKSecureCodingCopy.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKTaskRequestAdditions.h"
#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFLocalizedString.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/requests/LSKHideAppsRequest.h"
#include "platform/lessonarykit/requests/LSKLogOutUserRequest.h"
#include "platform/lessonarykit/requests/LSKOpenAppRequest.h"
#include "platform/lessonarykit/requests/LSKOpenURLRequest.h"
#include "platform/lessonarykit/requests/LSKStartAppLockRequest.h"

// The keys must match the literals passed to PFLocalizedString below character for character, so a
// changed text has to change in both places.
PF_LOCALIZED_TABLE("Localizable", {
    {"This Slatex has been locked by your teacher", "This Slatex has been locked by your teacher"},
    {"This Deskon has been locked by your teacher", "This Deskon has been locked by your teacher"},
    {"This device has been locked by your teacher", "This device has been locked by your teacher"},
    {"This Slatex has been locked by %@", "This Slatex has been locked by %@"},
    {"This Deskon has been locked by %@", "This Deskon has been locked by %@"},
    {"This device has been locked by %@", "This device has been locked by %@"},
});

namespace {
// The request that travels to the device.
const KXTTaskRequest& sentRequestOf(const KXTTaskRequest& request) {
  // Only one layer is removed, and a wrapper without an inner request stands for itself. The
  // result refers into the argument, so the argument must outlive it.
  if (const auto* pair = dynamic_cast<const MXKStudentDevicePairRequest*>(&request))
    if (pair->remoteRequest()) return *pair->remoteRequest();
  if (const auto* device = dynamic_cast<const MXKRemoteDeviceRequest*>(&request))
    if (device->remoteRequest()) return *device->remoteRequest();
  return request;
}
}  // namespace

const std::set<std::string>& mxk_requestClassesAllowedToDisplayWaitingForUnlockStatus() {
  // Never freed, so the returned reference stays valid even during static destruction at exit. The
  // names must be kept in step with the casts in mxk_allowedToDisplayWaitingForUnlockStatus.
  static const auto* classes = new std::set<std::string>{"LSKStartAppLockRequest", "LSKOpenAppRequest",
                                                         "LSKOpenURLRequest", "LSKHideAppsRequest"};
  return *classes;
}

bool mxk_allowedToDisplayWaitingForUnlockStatus(const KXTTaskRequest& request) {
  // By C++ type, so a subclass counts whether or not it is registered by name.
  const KXTTaskRequest& sent = sentRequestOf(request);
  return dynamic_cast<const LSKStartAppLockRequest*>(&sent) || dynamic_cast<const LSKOpenAppRequest*>(&sent) ||
         dynamic_cast<const LSKOpenURLRequest*>(&sent) || dynamic_cast<const LSKHideAppsRequest*>(&sent);
}

PFErrorRef mxk_effectiveErrorForErrorForClassMember(const KXTTaskRequest& request, const PFErrorRef& error,
                                                    const MXKClassMember* /*member*/) {
  const KXTTaskRequest& sent = sentRequestOf(request);
  // Looked up on the request as given, because the unwrapped one would no longer show an error set
  // on its wrapper.
  const PFErrorRef custom = mxk_customErrorThroughWrapper(request);
  if (dynamic_cast<const LSKLogOutUserRequest*>(&sent))
    return KXTIsErrorWithCode(error, KXTErrorConnectionLost) ? nullptr : error;
  // The custom error is tested before the forgiving codes: a lost connection with a custom error
  // set gives the custom error, and without one gives null.
  if (dynamic_cast<const LSKAssignUserRequest*>(&sent)) {
    if (custom) return custom;
    if (KXTIsErrorWithCode(error, KXTErrorConnectionLost) || KXTIsErrorWithCode(error, KXTErrorCancelled)) return nullptr;
    return error;
  }
  // Comes before the general rule, so a "not installed" error wins even over a custom one. Without
  // such an error in the chain the app lock is judged like any other request.
  if (dynamic_cast<const LSKStartAppLockRequest*>(&sent))
    if (auto notInstalled = mxk_extractAppNotInstalledErrorFromError(error)) return notInstalled;
  return custom ? custom : error;
}

bool mxk_isEffectiveSuccessWithOperation(const LSKAssignUserRequest&, const KXTRemoteTaskOperation& operation) {
  // Stricter than the effective error above: a cancelled assignment without a custom error has no
  // effective error, yet it is not a success here. It can therefore be neither failed nor
  // successful.
  const PFErrorRef& error = operation.error();
  return !error || KXTIsErrorWithCode(error, KXTErrorConnectionLost);
}

MXKRemoteTaskOperations mxk_failedRemoteOperations(const KXTBatchRemoteTaskOperation& batch) {
  MXKRemoteTaskOperations failed;
  // Entries without an operation or a request are skipped and not reported as failed. An operation
  // that ended without error is still listed if its request carries a custom error that counts,
  // while an assignment that only lost its connection is not.
  for (const auto& operation : batch.remoteTaskOperations())
    if (operation && operation->request() &&
        mxk_effectiveErrorForErrorForClassMember(*operation->request(), operation->error(), nullptr))
      failed.push_back(operation);
  return failed;
}

PFErrorRef mxk_extractAppNotInstalledErrorFromError(const PFErrorRef& error) {
  // Bounded: a chain is finite, but a decoded one may be deep.
  PFErrorRef current = error;
  // Depth 0 is the error itself, so at most 63 levels below it are examined. The match nearest the
  // top is returned, and a null error gives null.
  for (int depth = 0; current && depth < 64; ++depth) {
    if (current->isErrorWithDomainCode(LSKErrorDomain, LSKErrorAppNotInstalled)) return current;
    current = current->underlyingError();
  }
  return nullptr;
}

std::shared_ptr<KXTTaskRequest> mxk_takeMeThereTooRequest(const std::shared_ptr<KXTTaskRequest>& request) {
  if (auto appLock = std::dynamic_pointer_cast<LSKStartAppLockRequest>(request)) {
    // Only the bundle identifier is carried over; the other settings of the app lock do not reach
    // the new request.
    auto open = std::make_shared<LSKOpenAppRequest>();
    open->setBundleIdentifier(appLock->bundleIdentifier());
    return open;
  }
  if (auto openURL = std::dynamic_pointer_cast<LSKOpenURLRequest>(request); openURL && openURL->lockInApp()) {
    PFErrorRef error;
    // Clearing the flag on the original would also change it for everyone else who holds that
    // request, so the change is made on an archived and decoded copy.
    auto copy = mxk_copyUsingSecureCodingWithError(openURL, &error);
    if (!copy) {
      mxk_lessonaryGeneral().error("Failed to roundtrip LSKOpenURLRequest through secure coding: %{public}@",
                                   PFVerboseDescription(error));
      return nullptr;
    }
    copy->setLockInApp(false);
    return copy;
  }
  // The same object, not a copy, so changes made by the caller show in the original. A null
  // request also ends here and comes back as null.
  return request;
}

std::string mxk_genericLockedByTextForTargetPlatform(long platform) {
  switch (platform) {
    case 1: return PFLocalizedString("This Slatex has been locked by your teacher", "Localizable");
    case 2: return PFLocalizedString("This Deskon has been locked by your teacher", "Localizable");
    default: return PFLocalizedString("This device has been locked by your teacher", "Localizable");
  }
}

std::string mxk_lockedByTextForMentorixNameTargetPlatform(const std::optional<std::string>& mentorixName,
                                                          long platform) {
  // Must come before the name is dereferenced below. An empty string passes, since only a missing
  // name is refused.
  PF_ASSERT(mentorixName.has_value(), "Invalid parameter not satisfying: %@", "mentorixName");
  // The platform numbers must agree with the switch in the generic version. Platform 2 with the
  // name "Staff" gives "This Deskon has been locked by Staff".
  const char* key = platform == 1   ? "This Slatex has been locked by %@"
                    : platform == 2 ? "This Deskon has been locked by %@"
                                    : "This device has been locked by %@";
  return PFFormat(PFLocalizedString(key, "Localizable"), *mentorixName);
}

std::shared_ptr<LSKLockRequest> mxk_lockRequestWithMentorixNameTargetPlatform(
    const std::optional<std::string>& mentorixName, long platform) {
  auto lock = std::make_shared<LSKLockRequest>();
  lock->setHandlesNotifications(true);
  lock->setLockedByLabel(mentorixName ? mxk_lockedByTextForMentorixNameTargetPlatform(mentorixName, platform)
                                      : mxk_genericLockedByTextForTargetPlatform(platform));
  return lock;
}
