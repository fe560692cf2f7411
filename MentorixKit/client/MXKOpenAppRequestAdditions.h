#pragma once
// How the app reads an open-app failure: whether the app is missing from
// the device or could not be opened, looking down the error's chain of
// underlying errors (mxk_errorChain). The navigate texts use the same reading.

#include <string>

#include "platform/foundation/PFError.h"

// Some error of the chain is LSKErrorDomain 122, or the application-launch domain with code 4.
bool mxk_isAppNotInstalledError(const PFErrorRef& error);
// Some error of the chain is LSKErrorDomain 123, or the application-launch domain with another code.
bool mxk_isUnableToOpenAppError(const PFErrorRef& error);
bool mxk_isOpenAppError(const PFErrorRef& error);

// The one-argument error text an open-app request gives for `error`.
std::string mxk_openAppErrorDescriptionWithError(const PFErrorRef& error);
