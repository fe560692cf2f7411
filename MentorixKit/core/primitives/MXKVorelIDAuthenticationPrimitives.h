#pragma once
// The account sign-in service, used by the managed-password reset. The app
// supplies it; nothing in the libraries does.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

class PFObject;

// The keys of a sign-in's results: the user name and the alternate account
// identifier (strings), and the tokens by service identifier (a dictionary
// of service identifier to token string).
inline constexpr const char* MXKVorelIDAuthenticationUsernameKey = "username";
inline constexpr const char* MXKVorelIDAuthenticationAlternateDSIDKey = "alternateDSID";
inline constexpr const char* MXKVorelIDAuthenticationTokensByServiceIdentifierKey = "tokensByServiceIdentifier";

// One interactive sign-in.
class MXKVorelIDAuthenticationController {
 public:
  // Either results or an error (the teacher cancelled, the service failed).
  using Completion = std::function<void(const PFValue::Dictionary& results, PFErrorRef error)>;
  virtual ~MXKVorelIDAuthenticationController() = default;
  // Shows the sign-in; `completion` runs once, on any thread. `context` may
  // be empty (no user name filled in).
  virtual void authenticateWithContextCompletion(const std::shared_ptr<PFObject>& context, Completion completion) = 0;
};

class MXKVorelIDAuthenticationPrimitives {
 public:
  virtual ~MXKVorelIDAuthenticationPrimitives() = default;
  virtual std::shared_ptr<MXKVorelIDAuthenticationController> makeAuthenticationController() = 0;
  // A sign-in context for a password reset with `username` filled in.
  virtual std::shared_ptr<PFObject> makePasswordResetAuthenticationContextForUsername(const std::string& username) = 0;
  // The user name of the account signed in to the account service here, if
  // any: whose stored credential a password reset may use.
  virtual std::optional<std::string> signedInUsername() = 0;
};
