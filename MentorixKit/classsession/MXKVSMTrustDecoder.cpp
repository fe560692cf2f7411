/*
 * Cuts the student identifier out of a certificate's common name by two independent searches, one
 * for its start and one for its inclusive end, which studentIdentifierFromCommonName checks
 * against each other.
 */
#include "MentorixKit/classsession/MXKVSMTrustDecoder.h"

#include "platform/lessonarykit/keychain/LSKConcreteTrust.h"

std::optional<std::string> MXKVSMTrustDecoder::studentIdentifierFromTrust(const LSKConcreteTrust& trust) {
  auto leaf = trust.leafCertificate();
  if (!leaf || leaf->commonNames().empty()) return std::nullopt;
  return studentIdentifierFromCommonName(leaf->commonNames().front());
}

std::optional<std::size_t> MXKVSMTrustDecoder::startIndexOfStudentIdentifierInCommonName(std::string_view commonName) {
  auto found = commonName.find(kCommonNameMarker);
  if (found == std::string_view::npos) return std::nullopt;
  return found + kCommonNameMarker.size();
}

std::optional<std::size_t> MXKVSMTrustDecoder::endIndexOfStudentIdentifierInCommonName(std::string_view commonName) {
  auto space = commonName.rfind(' ');
  // With the space at index 0, space - 1 would wrap round to a huge unsigned index.
  if (space == std::string_view::npos || space == 0) return std::nullopt;
  return space - 1;
}

std::optional<std::string> MXKVSMTrustDecoder::studentIdentifierFromCommonName(std::string_view commonName) {
  auto start = startIndexOfStudentIdentifierInCommonName(commonName);
  auto end = endIndexOfStudentIdentifierInCommonName(commonName);
  // The end is an inclusive index; an identifier needs at least one character.
  if (!start || !end || *end < *start) return std::nullopt;
  // For "member: VSM s1 Ann" start is 12 and the last space is at 14, so end is 13 and "s1" is
  // copied.
  return std::string(commonName.substr(*start, *end - *start + 1));
}
