// Feeds arbitrary bytes to the reader of a context provider's answer (the
// archived result of an update) and hands what it accepts to a data store, as
// a service does with what a provider sends. Reading must answer an object or
// an error, and the store must take the contexts or refuse them with an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gradekit/GKTContextProviderMessages.h"
#include "platform/gradekit/GKTDataStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  PFErrorRef error;
  auto answer = GKTUpdateDescendantsResultObject::answerWithData(data, &error);
  if (!answer) {
    if (!error) std::abort();
    return 0;
  }
  GKTDataStore store;
  for (const auto& path : {std::vector<std::string>{}, std::vector<std::string>{"a"}}) {
    PFErrorRef refused;
    if (!store.replaceContextsOfAppBelowPath("com.example.fuzz", path, answer->contexts(), &refused) && !refused)
      std::abort();
  }
  return 0;
}
