#pragma once
// Errors of the school-directory roster: the class-management framework's
// errors with the codes the roster uses.

#include <string>

#include "platform/lessonarykit/LSKError.h"

namespace lsk_vsm {

inline constexpr long kInvalidParameterErrorCode = 2;  // a parameter or a field of the roster file is wrong
inline constexpr long kNotAllowedErrorCode = 5;        // the class or site may not be changed by this teacher
inline constexpr long kItemNotFoundErrorCode = 12;     // no such class, person or site (or no roster at all)

inline PFErrorRef errorWithCodeAndUserInfo(long code, PFValue::Dictionary userInfo = {}) {
  return LSKErrorWithCodeAndUserInfo(code, std::move(userInfo));
}

inline PFErrorRef invalidParameterError(const std::string& parameter, PFValue::Dictionary userInfo = {}) {
  userInfo[kLSKInvalidParameterErrorKey] = parameter;
  return errorWithCodeAndUserInfo(kInvalidParameterErrorCode, std::move(userInfo));
}

inline PFErrorRef itemNotFoundError(const std::string& itemName) {
  return errorWithCodeAndUserInfo(kItemNotFoundErrorCode, {{kLSKItemNameErrorKey, itemName}});
}

inline PFErrorRef notAllowedError(const std::string& itemName) {
  return errorWithCodeAndUserInfo(kNotAllowedErrorCode, {{kLSKItemNameErrorKey, itemName}});
}

}  // namespace lsk_vsm
