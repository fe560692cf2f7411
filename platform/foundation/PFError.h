#pragma once
// An immutable error: domain, code and user info, with localized and verbose
// descriptions. Failing calls return false/empty and store the error through
// an optional `PFErrorRef* error` out-parameter.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class PFError;
using PFErrorRef = std::shared_ptr<const PFError>;

// Well-known user-info keys (their values are the names other peers use).
inline constexpr const char* PFLocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* PFLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* PFLocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* PFUnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* PFFilePathErrorKey = "NSFilePath";
inline constexpr const char* PFURLErrorKey = "NSURL";
inline constexpr const char* PFPOSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* PFOSStatusErrorDomain = "NSOSStatusErrorDomain";
inline constexpr const char* PFCocoaErrorDomain = "NSCocoaErrorDomain";

class PFError : public PFObject {
 public:
  PFError(std::string domain, long code, PFValue::Dictionary userInfo = {});
  explicit PFError(PFCoder& coder);

  static PFErrorRef errorWithDomain(std::string domain, long code, PFValue::Dictionary userInfo = {});
  // An error of PFPOSIXErrorDomain for an errno value, with its strerror text.
  static PFErrorRef posixError(int errnoValue, PFValue::Dictionary userInfo = {});

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const PFValue::Dictionary& userInfo() const { return userInfo_; }
  const PFValue& userInfoValue(std::string_view key) const;

  // The localized description from the user info, or a generic text naming
  // the domain and code ("The operation couldn’t be completed. (domain error N.)").
  std::string localizedDescription() const;
  std::string localizedFailureReason() const;
  std::string localizedRecoverySuggestion() const;
  PFErrorRef underlyingError() const;
  // One line for people: the localized description, then the domain and code
  // (and the file path when there is one), then the underlying error's own
  // verbose description: "Not found. (D, code 3); underlying error: …".
  std::string verboseDescription() const;

  bool isErrorWithDomainCode(std::string_view domain, long code) const { return domain_ == domain && code_ == code; }

  // A domain whose texts are not carried in the user info (so that callers
  // see only the user info they passed) registers where they come from;
  // localizedDescription asks it when the user info has no description.
  using DescriptionProvider = std::function<std::optional<std::string>(const PFError&)>;
  static void setDescriptionProviderForDomain(std::string domain, DescriptionProvider provider);

  std::string description() const override;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string domain_;
  long code_ = 0;
  PFValue::Dictionary userInfo_;
};

// Stores `error` through `out` when the caller asked for it; returns false so
// a failing call can end with `return PFSetError(error, e);`.
inline bool PFSetError(PFErrorRef* out, PFErrorRef error) {
  if (out) *out = std::move(error);
  return false;
}

// The verbose description of an error that may be missing, `whenNone` (empty
// unless given) when there is none: the one way to put an optional error into
// a log line or a message.
inline std::string PFVerboseDescription(const PFErrorRef& error, std::string_view whenNone = {}) {
  return error ? error->verboseDescription() : std::string(whenNone);
}

// Wraps an error for a user-info dictionary (the object slot holds non-const objects).
inline PFValue PFErrorValue(const PFErrorRef& error) {
  return error ? PFValue(std::const_pointer_cast<PFError>(error)) : PFValue();
}
