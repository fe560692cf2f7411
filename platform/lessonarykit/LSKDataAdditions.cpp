/*
 * Turns bytes into hex text and recognises image formats by their leading bytes, without looking
 * at the rest of the data.
 */
#include "platform/lessonarykit/LSKDataAdditions.h"

#include <algorithm>
#include <cstdint>

#include "platform/foundation/PFCrypto.h"

std::string lsk_hexString(const PFData& data) { return PFHexEncode(data); }

namespace {
template <std::size_t N>
bool lsk_beginsWith(const PFData& data, const std::uint8_t (&prefix)[N]) {
  // The size test comes first so that std::equal cannot read past short data. It is strict: the 8
  // signature bytes alone give false, 9 bytes starting with them give true.
  return data.size() > N && std::equal(prefix, prefix + N, data.begin());
}
}  // namespace

bool lsk_isPNGData(const PFData& data) {
  static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return lsk_beginsWith(data, signature);
}

bool lsk_isJPEGData(const PFData& data) {
  static const std::uint8_t marker[3] = {0xff, 0xd8, 0xff};
  return lsk_beginsWith(data, marker);
}
