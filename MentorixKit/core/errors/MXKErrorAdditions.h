#pragma once
// Errors of the platform's status-code and POSIX domains, and accessors that
// apply to any error.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFError.h"

// Nothing for status 0; otherwise an error of PFOSStatusErrorDomain with the
// status as its code. This system has no message service for statuses, so
// the error carries no user info.
PFErrorRef mxk_errorWithOSStatus(std::int32_t status);
// An error of PFPOSIXErrorDomain with the C library's text for the number.
PFErrorRef mxk_errorWithPOSIXCode(std::int32_t code);

// True only when both the domain and the code match; false for no error.
bool mxk_isErrorWithDomainCode(const PFErrorRef& error, std::string_view domain, long code);
PFValue::Dictionary mxk_userInfo(const PFErrorRef& error);
std::optional<std::string> mxk_localizedRecoverySuggestion(const PFErrorRef& error);
// The error, then the error under each one's underlying-error key, until one
// has none; empty for no error. An error met twice ends the chain.
std::vector<PFErrorRef> mxk_errorChain(const PFErrorRef& error);
