#pragma once
// Any error as a one-button alert ("OK" runs the given handler), with the
// library's own words for the two agenda errors it recognises in
// MXKErrorDomain: 153, an agenda that needs a newer app (the version for
// the running platform and the file's name from the user info), and 154,
// agendas that failed to move to the Nimbra folder (the descriptors that
// failed and the underlying error). Any other error, and those two without
// the user-info values they need, shows its own localized description and
// recovery suggestion. Never fails. Main thread.

#include <functional>
#include <memory>

#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFError.h"

class LVMNewAlertViewModel;

std::shared_ptr<LVMNewAlertViewModel> lvm_alertViewModel(const PFErrorRef& error,
                                                         std::function<void()> selectionHandler = nullptr);

// True when the error has MXKErrorDomain and exactly this code.
bool lvm_isMentorixError(const PFErrorRef& error, MXKErrorCode code);

// True for a name another file has: error 151, or the daemon's move that
// failed for an item whose destination exists (a partial failure).
bool lvm_isNameTakenError(const PFErrorRef& error);
