#pragma once
// The daemon's handler of the bloated-student test request: adds to a class
// a made-up student whose two anchor certificates (active and staged) carry
// common names of "member: " repeated prefixCount times where the request's
// options ask for it, and "member: " once otherwise. Each common name is the
// prefix, the student identifier, a blank and a fresh UUID.
//
// A class the catalog may not change is refused (LessonaryKit error 5)
// before anything is written, and a failed request leaves no certificate
// behind in the keychain.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFData.h"

class MXKInjectBloatedStudentOperation : public MXKMentorixTaskOperation {
 public:
  // The options' bits.
  static constexpr std::uint64_t kStagedCertificateBloated = 1;
  static constexpr std::uint64_t kActiveCertificateBloated = 2;
  // The most repetitions a request may ask for: a common name of 512 KiB,
  // which still travels back in one reply. More would only exhaust memory.
  static constexpr std::uint64_t kMaximumPrefixCount = 65536;

  explicit MXKInjectBloatedStudentOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}

  // An MXKInjectBloatedStudentRequest with a course identifier and a prefix
  // count from 1 to kMaximumPrefixCount; otherwise LessonaryKit error 2
  // naming "request", "request.courseIdentifier" or "request.prefixCount".
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

  // A new identity for `commonName` whose certificate is added to the
  // keychain; the certificate's persistent ID, or nothing when either step
  // fails. Virtual so a test can make it fail.
  virtual std::optional<PFData> makeCertificatePersistentIDWithCommonName(const std::string& commonName);

 protected:
  // Error 10 for a class the catalog does not hold, LessonaryKit error 5 for
  // one it may not change, LessonaryKit error 27 for a certificate that
  // could not be made.
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
