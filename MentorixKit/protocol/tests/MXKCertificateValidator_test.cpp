/*
 * Runs the combined certificate validator over a table of sizes and validity intervals, then
 * checks what it is built from when no arguments are given. The table uses a fixed date so that
 * exact boundaries can be hit, while the defaults test uses the real clock and leaves margins of
 * at least 30 seconds. Both reduce a verdict to one number through the same helper, where 0 stands
 * for valid.
 */
#include <gtest/gtest.h>

#include "MentorixKit/core/errors/MXKError.h"
#include "MentorixKit/protocol/MXKCertificateAgeValidator.h"
#include "MentorixKit/protocol/MXKCertificateSizeValidator.h"
#include "MentorixKit/protocol/MXKConcreteCertificateValidator.h"
#include "platform/lessonarykit/LSKDateAdditions.h"

namespace {

class FixedDate : public MXKDateProviding {
 public:
  explicit FixedDate(PFDate date) : date_(date) {}
  PFDate now() override { return date_; }

 private:
  PFDate date_;
};

const PFDate kNow(800000000.0);

// A certificate as the validators see it: its data and its validity.
LSKCertificateRef certificate(std::size_t size, PFDate start, PFDate end) {
  // The data is one repeated byte, so a case can set its exact size without a real encoded
  // certificate.
  return std::make_shared<LSKCertificate>(PFData(size, 0x30), std::vector<std::string>{"student"},
                                          PFDateInterval(start, end), "", PFData{});
}

// Gives 0 for a valid certificate and the error's code otherwise. A rejection has to fill in the
// error, because its domain and code are read straight away.
long codeOf(const MXKCertificateValidating& validator, const LSKCertificateRef& cert) {
  PFErrorRef error;
  if (validator.isCertificateValid(cert, &error)) return 0;
  EXPECT_EQ(error->domain(), MXKErrorDomain);
  return error->code();
}

TEST(MXKCertificateValidator, RulesAndTheirErrors) {
  // Both ends of the validity interval count as valid: an interval that ends or starts at kNow
  // gives 0, while one that ended a second earlier is rejected.
  MXKConcreteCertificateValidator validator(nullptr, std::make_shared<FixedDate>(kNow));
  const PFDate dayAgo = kNow.dateByAddingTimeInterval(-LSKDayInterval);
  const PFDate tomorrow = kNow.dateByAddingTimeInterval(LSKDayInterval);
  struct Case {
    const char* name;
    LSKCertificateRef cert;
    long code;
  } cases[] = {
      {"valid", certificate(1000, dayAgo, tomorrow), 0},
      {"exactly the threshold", certificate(243000, dayAgo, tomorrow), 0},
      {"one byte over", certificate(243001, dayAgo, tomorrow), MXKErrorCodeCertificateTooLarge},
      {"no data", certificate(0, dayAgo, tomorrow), MXKErrorCodeCertificateNotFound},
      {"no certificate", nullptr, MXKErrorCodeCertificateNotFound},
      {"expired", certificate(1000, dayAgo, kNow.dateByAddingTimeInterval(-1)),
       MXKErrorCodeCertificateNotTemporallyValid},
      {"ends exactly now", certificate(1000, dayAgo, kNow), 0},
      {"starts exactly now", certificate(1000, kNow, tomorrow), 0},
      {"valid from tomorrow", certificate(1000, tomorrow, tomorrow.dateByAddingTimeInterval(LSKDayInterval)),
       MXKErrorCodeCertificateNotTemporallyValid},
      // Size is checked first: an oversize, expired certificate fails on size.
      {"oversize and expired", certificate(243001, dayAgo, dayAgo), MXKErrorCodeCertificateTooLarge},
      {"no data and expired", certificate(0, dayAgo, dayAgo), MXKErrorCodeCertificateNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codeOf(validator, c.cert), c.code);
  }
}

TEST(MXKCertificateValidator, DefaultsAreTheStandardThresholdAndTheCurrentDate) {
  MXKConcreteCertificateValidator validator;
  ASSERT_EQ(validator.validators().size(), 2u);
  // The order is part of the contract: size before age is what makes an oversize, expired
  // certificate report its size.
  EXPECT_NE(std::dynamic_pointer_cast<MXKCertificateSizeValidator>(validator.validators()[0]), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<MXKCertificateAgeValidator>(validator.validators()[1]), nullptr);
  EXPECT_EQ(MXKCertificateSizeValidator().sizeThresholdProvider()->sizeThreshold(), 243000u);
  const PFDate now = PFDate::now();
  EXPECT_EQ(codeOf(validator, certificate(10, now.dateByAddingTimeInterval(-60), now.dateByAddingTimeInterval(60))),
            0);
  EXPECT_EQ(codeOf(validator, certificate(10, now.dateByAddingTimeInterval(-60), now.dateByAddingTimeInterval(-30))),
            MXKErrorCodeCertificateNotTemporallyValid);
}

}  // namespace
