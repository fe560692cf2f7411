#pragma once
// Reads the student identifier from a directory student's certificate, whose
// common name is "member: VSM " followed by the identifier, a space and more
// text. A name of any other shape gives nothing.

#include <optional>
#include <string>
#include <string_view>

class LSKConcreteTrust;

class MXKVSMTrustDecoder {
 public:
  static constexpr std::string_view kCommonNameMarker = "member: VSM ";

  // From the first common name of the leaf certificate; nothing without one.
  static std::optional<std::string> studentIdentifierFromTrust(const LSKConcreteTrust& trust);
  static std::optional<std::string> studentIdentifierFromCommonName(std::string_view commonName);
  // Just after the first marker.
  static std::optional<std::size_t> startIndexOfStudentIdentifierInCommonName(std::string_view commonName);
  // Just before the last space; nothing when there is none or it is the first character.
  static std::optional<std::size_t> endIndexOfStudentIdentifierInCommonName(std::string_view commonName);
};
