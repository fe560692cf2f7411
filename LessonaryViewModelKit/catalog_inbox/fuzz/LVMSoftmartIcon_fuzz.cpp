// Icon bytes from a store server, decoded as the icon operation decodes them.
#include <cstddef>
#include <cstdint>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartIconOperations.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
    return true;
  }();
  (void)ready;
  PFErrorRef error;
  (void)lvm_softmartIconImageWithData(PFData(data, data + size), &error);
  return 0;
}
