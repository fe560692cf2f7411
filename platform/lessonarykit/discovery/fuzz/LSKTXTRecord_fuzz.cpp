// Feeds arbitrary bytes to the TXT-record reader and the beacon reader, as a
// student device gets them from the network. Each must answer entries (or a
// beacon) or nothing; what it accepts must be written and read back alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/lessonarykit/discovery/LSKClassSessionBeaconAdvertisement.h"
#include "platform/lessonarykit/discovery/LSKTXTRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  if (auto entries = LSKTXTRecord::dictionaryFromData(data)) {
    // Entries read are within what a record can hold, so they can be written again
    // unless a value alone fills a whole string.
    if (auto again = LSKTXTRecord::dataFromDictionary(*entries)) {
      auto back = LSKTXTRecord::dictionaryFromData(*again);
      if (!back || *back != *entries) std::abort();
    }
  }
  if (auto beacon = LSKClassSessionBeaconAdvertisement::fromTXTRecordData(data)) {
    auto back = LSKClassSessionBeaconAdvertisement::fromTXTRecordData(beacon->TXTRecordData());
    if (!back || !(*back == *beacon)) std::abort();
  }
  return 0;
}
