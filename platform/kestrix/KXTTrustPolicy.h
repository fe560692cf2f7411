#pragma once
// A rule the peer's certificates must pass, on top of what every secured
// connection checks (see KXTRemoteConnection): the layer that knows what its
// peers' certificates look like supplies these (LSKTrustEvaluationPolicies).
// Evaluated on the main thread during the handshake.

#include <memory>
#include <string>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTPeerTrust.h"

class KXTTrustPolicy {
 public:
  virtual ~KXTTrustPolicy() = default;
  // For logs and errors.
  virtual std::string policyName() const = 0;
  // False, with the reason through `error`, when the peer fails the rule.
  [[nodiscard]] virtual bool evaluateTrust(const KXTPeerTrustRef& trust, PFErrorRef* error) const = 0;
};

using KXTTrustPolicyRef = std::shared_ptr<const KXTTrustPolicy>;
