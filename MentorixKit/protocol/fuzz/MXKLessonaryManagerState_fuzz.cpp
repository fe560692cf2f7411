// Decodes arbitrary bytes as a keyed archive of the class session's snapshot
// (what the tool's "fetchState" reads from the daemon), with its connection
// and invitation states, and a decoded snapshot through its dictionary form
// and back: nothing may crash, and the round trip keeps every field but the
// address, which the dictionary form does not carry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MentorixKit/protocol/MXKLessonaryManagerState.h"
#include "platform/foundation/PFLogger.h"
#include "platform/kestrix/KXTKeyedArchiverAdditions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  static PFScopedLogThreshold quiet(PFLogLevel::Fault);
  auto state = kxt_unarchiveObjectOfClass<MXKLessonaryManagerState>(PFData(bytes, bytes + size));
  if (!state) return 0;
  (void)state->description();
  // Without a domain a connection's code is not part of the dictionary form.
  for (const auto& connection : state->deviceConnectionManagerStates())
    if (!connection->errorDomain()) connection->setErrorCode(0);
  auto again = MXKLessonaryManagerState::instanceFromDictionary(state->dictionaryRepresentation());
  again->setIPAddress(state->IPAddress());
  if (!again->isEqual(*state)) std::abort();
  return 0;
}
