#include "MentorixKit/core/MXKNoOpDisplayPrimitives.h"

namespace {
class InertCancelable final : public MXKCancelable {
 public:
  void cancel() override {}
};
}  // namespace

std::shared_ptr<MXKCancelable> MXKNoOpDisplayPrimitives::inert() { return std::make_shared<InertCancelable>(); }
