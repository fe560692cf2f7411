// A store lookup answer from outside, read into per-identifier results.
#include <cstddef>
#include <cstdint>

#include "LessonaryViewModelKit/catalog_inbox/softmart/LVMSoftmartLookupResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<std::string> identifiers{"1", "11", "22", "33", "44"};
  PFErrorRef error;
  (void)lvm_softmartResultsFromResponseBody(PFData(data, data + size), identifiers, &error);
  return 0;
}
