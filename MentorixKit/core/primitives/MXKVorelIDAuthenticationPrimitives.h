#pragma once
// The account sign-in service, used by the managed-password reset.

#include <memory>
#include <string>

class PFObject;

class MXKVorelIDAuthenticationPrimitives {
 public:
  virtual ~MXKVorelIDAuthenticationPrimitives() = default;
  virtual std::shared_ptr<PFObject> makeAuthenticationController() = 0;
  virtual std::shared_ptr<PFObject> makePasswordResetAuthenticationContextForUsername(const std::string& username) = 0;
};
