#pragma once
// What an operation followed by a progress sheet may offer beyond the task
// framework's: texts of its own for the sheet's status line (the password
// reset, screen casting), and a fresh operation for Retry.

#include <cstdint>
#include <memory>
#include <string>

#include "MentorixKit/client/MXKRequestTexts.h"

class KXTOperation;

class LVMSelfDescribingOperation {
 public:
  virtual ~LVMSelfDescribingOperation() = default;
  virtual std::string progressDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const = 0;
  virtual std::string successDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const = 0;
  virtual std::string failureDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options) const = 0;
  virtual std::string warningDescriptionForPlatformOptions(MXKActionTargetPlatformOptions options,
                                                           std::uint64_t warningCount) const = 0;
};

class LVMRetryableOperation {
 public:
  virtual ~LVMRetryableOperation() = default;
  // A new operation, not started, that does the same again.
  virtual std::shared_ptr<KXTOperation> retryOperation() const = 0;
};
