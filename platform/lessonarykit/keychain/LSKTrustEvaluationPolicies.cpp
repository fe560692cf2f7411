/*
 * Adds a common name test to the judging of a peer's certificate. The policy object goes through
 * the leaf's names and leaves the decision on each to commonNameHasValidPrefix.
 */
#include "platform/lessonarykit/keychain/LSKTrustEvaluationPolicies.h"

#include "platform/lessonarykit/LSKError.h"
#include "platform/lessonarykit/LSKStringAdditions.h"

namespace {

class CommonNamePrefixPolicy final : public KXTTrustPolicy {
 public:
  std::string policyName() const override { return "member or leader common name"; }
  [[nodiscard]] bool evaluateTrust(const KXTPeerTrustRef& trust, PFErrorRef* error) const override {
    // One accepted name is enough. A certificate without names skips the loop and ends in the
    // error.
    for (const auto& name : trust->leafCommonNames())
      if (LSKTrustEvaluationPolicies::commonNameHasValidPrefix(name)) return true;
    PFSetError(error, LSKErrorWithCodeAndUserInfo(
                          LSKErrorInvalidCertificateData,
                          {{PFLocalizedFailureReasonErrorKey,
                            "The certificate has no common name beginning with \"member\" or \"leader\"."}}));
    return false;
  }
};

}  // namespace

std::vector<KXTTrustPolicyRef> LSKTrustEvaluationPolicies::defaultPoliciesForClientEvaluation() {
  // The policy holds no state, so one instance serves every caller.
  static const KXTTrustPolicyRef commonNamePrefix = std::make_shared<CommonNamePrefixPolicy>();
  return {commonNamePrefix};
}

bool LSKTrustEvaluationPolicies::commonNameHasValidPrefix(const std::optional<std::string>& commonName) {
  if (!commonName) return false;
  // Only the beginning counts: "Member 7" passes, "Class member" does not.
  return lsk_hasCaseInsensitivePrefix(*commonName, "member") || lsk_hasCaseInsensitivePrefix(*commonName, "leader");
}
