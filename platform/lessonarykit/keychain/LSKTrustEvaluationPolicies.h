#pragma once
// The rules this framework adds to the checks every secured connection makes
// of its peer (KXTRemoteConnection.h lists those: a certificate, validity
// dates, signatures, usage, the trusted certificates). The class session
// gives them to every connection it accepts from a student device.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kestrix/KXTTrustPolicy.h"

class LSKTrustEvaluationPolicies {
 public:
  // For a server judging its clients: the client's own certificate must have
  // a common name that commonNameHasValidPrefix accepts.
  static std::vector<KXTTrustPolicyRef> defaultPoliciesForClientEvaluation();

  // Whether a certificate's common name names a class member or leader: it
  // begins with "member" or "leader", without regard to case. No name: false.
  static bool commonNameHasValidPrefix(const std::optional<std::string>& commonName);
};
