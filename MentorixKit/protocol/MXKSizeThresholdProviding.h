#pragma once
// The largest certificate, in bytes, that the daemon accepts.

#include <cstddef>

class MXKSizeThresholdProviding {
 public:
  virtual ~MXKSizeThresholdProviding() = default;
  virtual std::size_t sizeThreshold() const = 0;
};

// The standard threshold.
class MXKGreatCertificateFireSizeThresholdProvider : public MXKSizeThresholdProviding {
 public:
  std::size_t sizeThreshold() const override { return 243000; }
};
