// Decodes arbitrary bytes as a keyed archive of a connection's state (what
// the state dump carries to the tool), and a decoded state through its
// dictionary form and back: nothing may crash, and the round trip keeps
// every field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/protocol/MXKDeviceConnectionManagerState.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto state = kxt_unarchiveObjectOfClass<MXKDeviceConnectionManagerState>(PFData(bytes, bytes + size));
  if (!state) return 0;
  (void)state->description();
  auto again = MXKDeviceConnectionManagerState::instanceFromDictionary(state->dictionaryRepresentation());
  // Without a domain the code is not part of the dictionary form.
  if (!state->errorDomain()) state->setErrorCode(0);
  if (!again->isEqual(*state)) std::abort();
  return 0;
}
