#pragma once
// Progress of a task as it travels to the client: the total and completed
// unit counts, secure-coded.

#include <cstdint>

#include "platform/foundation/PFFields.h"
#include "platform/foundation/PFObject.h"

class KXTTaskProgress : public PFObject {
 public:
  KXTTaskProgress(std::int64_t total, std::int64_t completed) : totalUnitCount_(total), completedUnitCount_(completed) {}
  PF_CODED_FIELDS(KXTTaskProgress)
  std::int64_t totalUnitCount() const { return totalUnitCount_; }
  std::int64_t completedUnitCount() const { return completedUnitCount_; }
  bool supportsSecureCoding() const override { return true; }

 private:
  std::int64_t totalUnitCount_ = 0;
  std::int64_t completedUnitCount_ = 0;
};
