#pragma once
// What a new identity (key pair and self-signed certificate) is made with.

#include <optional>
#include <string>

#include "platform/foundation/PFDate.h"

class LSKIdentityConfiguration {
 public:
  // One year.
  static constexpr double kDefaultValidityInterval = 365.0 * 86400.0;

  explicit LSKIdentityConfiguration(std::string commonName) : commonName_(std::move(commonName)) {}

  const std::string& commonName() const { return commonName_; }
  // Start of the certificate's validity; nothing means the moment of making.
  const std::optional<PFDate>& validityStartDate() const { return validityStartDate_; }
  void setValidityStartDate(std::optional<PFDate> date) { validityStartDate_ = date; }
  // Length of the validity in seconds (at least one second).
  double validityInterval() const { return validityInterval_; }
  void setValidityInterval(double seconds) { validityInterval_ = seconds; }

 private:
  std::string commonName_;
  std::optional<PFDate> validityStartDate_;
  double validityInterval_ = kDefaultValidityInterval;
};
