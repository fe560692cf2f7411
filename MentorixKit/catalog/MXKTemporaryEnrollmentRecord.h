/*
 * Holds an immutable record whose expiry is computed from the stored date whenever it is asked
 * for, so no flag can go stale.
 */
#pragma once
// A student's enrolment in a class until an expiration date.

#include <optional>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFDate.h"
#include "platform/foundation/PFObject.h"

class MXKTemporaryEnrollmentRecord : public PFObject {
 public:
  MXKTemporaryEnrollmentRecord(std::string studentIdentifier, FWFControlGroupIdentifierRef courseIdentifier,
                               std::optional<PFDate> expirationDate);
  explicit MXKTemporaryEnrollmentRecord(PFCoder& coder);

  const std::string& studentIdentifier() const { return studentIdentifier_; }
  const FWFControlGroupIdentifierRef& courseIdentifier() const { return courseIdentifier_; }
  const std::optional<PFDate>& expirationDate() const { return expirationDate_; }
  // From the expiration date on (that instant included); never without a date.
  bool isExpired() const { return isExpiredAt(PFDate::now()); }
  // With an expiration date of 100, a `now` of 99 is not expired while 100 and 101 are. The
  // missing date is tested first, which keeps the dereference valid.
  bool isExpiredAt(PFDate now) const { return expirationDate_ && !(now < *expirationDate_); }

  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string studentIdentifier_;
  // May be null, for instance after decoding a record that was stored without a course, so check
  // it before use.
  FWFControlGroupIdentifierRef courseIdentifier_;
  std::optional<PFDate> expirationDate_;
};
