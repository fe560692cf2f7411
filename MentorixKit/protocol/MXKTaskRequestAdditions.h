#pragma once
// What this system adds to task requests: an error attached to a request
// (the failure the app reports for it when set, for example a request that
// can't be sent to a remote member), and the retry rule.

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTTaskRequest.h"
#include "platform/lessonarykit/requests/LSKSetVolumeRequest.h"

// The attached error, or null. Any thread.
PFErrorRef mxk_customError(const KXTTaskRequest& request);
// Attaches `error` as an associated value, or clears it when null; the error
// goes away with the request.
void setMxk_customError(KXTTaskRequest& request, PFErrorRef error);

// The custom error that counts for a request as sent: a pair or device
// wrapper's own, else the one of the request it wraps; for any other request
// its own. The app may mark either of the two.
PFErrorRef mxk_customErrorThroughWrapper(const KXTTaskRequest& request);

// Whether a failed request may be sent again. Every request may, unless its
// class has a rule of its own: lock, assign-user and volume requests only
// while they carry no custom error. A wrapper answers for the request it
// wraps, with the custom error of either.
bool mxk_isRetryable(const KXTTaskRequest& request);
bool mxk_isRetryable(const LSKSetVolumeRequest& request);
