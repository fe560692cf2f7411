#pragma once
// Errors of the school-directory roster, in the class-management
// framework's error domain.
//
// TODO(lessonarykit errors): replace with LSKErrorWithCodeAndUserInfo and
// the framework's key constants once platform/lessonarykit/LSKError.h is on
// main; the domain, codes and key names here are the same values.

#include <string>

#include "platform/foundation/PFError.h"

namespace lsk_vsm {

inline constexpr const char* kErrorDomain = "LSKErrorDomain";
inline constexpr const char* kInvalidParameterErrorKey = "kLSKInvalidParameterErrorKey";
inline constexpr const char* kItemNameErrorKey = "kLSKItemNameErrorKey";

inline constexpr long kInvalidParameterErrorCode = 2;  // a parameter or a field of the roster file is wrong
inline constexpr long kNotAllowedErrorCode = 5;        // the class or site may not be changed by this teacher
inline constexpr long kItemNotFoundErrorCode = 12;     // no such class, person or site (or no roster at all)

inline PFErrorRef errorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo = {}) {
  return PFError::errorWithDomain(kErrorDomain, code, std::move(userInfo));
}

inline PFErrorRef invalidParameterError(const std::string& parameter, PFValue::Dictionary userInfo = {}) {
  userInfo[kInvalidParameterErrorKey] = parameter;
  return errorWithCodeAndUserInfo(kInvalidParameterErrorCode, std::move(userInfo));
}

inline PFErrorRef itemNotFoundError(const std::string& itemName) {
  return errorWithCodeAndUserInfo(kItemNotFoundErrorCode, {{kItemNameErrorKey, itemName}});
}

inline PFErrorRef notAllowedError(const std::string& itemName) {
  return errorWithCodeAndUserInfo(kNotAllowedErrorCode, {{kItemNameErrorKey, itemName}});
}

}  // namespace lsk_vsm
