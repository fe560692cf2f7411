#pragma once
// How the app judges the outcome of the requests its teacher actions send:
// the error that counts as a request's failure (its custom error wins over
// what the device reports; some classes forgive particular errors), what
// counts as a success, which requests may show that a device waits to be
// unlocked, what the teacher's own computer performs for the same action,
// and the "locked by" label of a lock request. A pair or device wrapper
// answers for the request it wraps, with the custom error of either, so a
// member marked on its pair request is judged the same as one marked on the
// device request. Main thread.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "MentorixKit/protocol/MXKBatchRemoteTaskOperationAdditions.h"
#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/lessonarykit/requests/LSKAssignUserRequest.h"
#include "platform/lessonarykit/requests/LSKLockRequest.h"

class MXKClassMember;

// The classes whose requests may show the waiting-for-unlock status (made once).
const std::set<std::string>& mxk_requestClassesAllowedToDisplayWaitingForUnlockStatus();
// YES for an instance of one of those classes or a subclass (a wrapper: its request's).
bool mxk_allowedToDisplayWaitingForUnlockStatus(const KXTTaskRequest& request);

// The error that counts as the request's failure, or null when it did not
// fail: the custom error when one is set, else `error`, with these refinements:
// an assign-user request forgives a lost connection (503) and a cancel (404);
// a log-out request forgives a lost connection and ignores its custom error;
// an app-lock request reports a "not installed" (122) found anywhere in the
// error's chain first.
PFErrorRef mxk_effectiveErrorForErrorForClassMember(const KXTTaskRequest& request, const PFErrorRef& error,
                                                    const MXKClassMember* member);
// YES when the operation ended without error or with a lost connection (503).
bool mxk_isEffectiveSuccessWithOperation(const LSKAssignUserRequest& request, const KXTRemoteTaskOperation& operation);

// The members whose request gives an effective error for their own error.
MXKRemoteTaskOperations mxk_failedRemoteOperations(const KXTBatchRemoteTaskOperation& batch);

// The error itself when it is LSKErrorDomain 122, else the first such error
// down its chain of underlying errors; null without one.
PFErrorRef mxk_extractAppNotInstalledErrorFromError(const PFErrorRef& error);

// What the teacher's own computer performs when the teacher takes the same
// action: the request itself, except an app lock (which opens the app
// instead) and an open-URL request locked into its app (a copy without the
// lock; null, logged, when the copy cannot be made).
std::shared_ptr<KXTTaskRequest> mxk_takeMeThereTooRequest(const std::shared_ptr<KXTTaskRequest>& request);

// A lock request that handles notifications, labelled with the teacher's
// name, or generically without one. Platform: 1 Slatex, 2 Deskon, any other a device.
std::shared_ptr<LSKLockRequest> mxk_lockRequestWithMentorixNameTargetPlatform(
    const std::optional<std::string>& mentorixName, long platform);
std::string mxk_genericLockedByTextForTargetPlatform(long platform);
// The name must be given.
std::string mxk_lockedByTextForMentorixNameTargetPlatform(const std::optional<std::string>& mentorixName,
                                                          long platform);
