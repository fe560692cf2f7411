#pragma once
// One student on one device: the student's identifier and, when the device is
// known, the device's identifier. Both processes address a class member by it,
// the event-log database stores its string form as a column and matches rows
// on it, and a list of pairs travels as one text (the base64 list form), so
// the three external forms below are fixed and must give the same text for the
// same pair on every call and in every process.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "MentorixKit/protocol/MXKObjectKeyedDictionary.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKStudentDevicePairIdentifier : public PFObject {
 public:
  // The empty student identifier is accepted here (but has no string form
  // that reads back).
  explicit MXKStudentDevicePairIdentifier(std::string studentIdentifier,
                                          std::optional<std::string> deviceIdentifier = std::nullopt);
  // Decoding: both fields as strings. Use through the keyed unarchiver, which
  // gets nothing (and an error) when no student identifier was decoded.
  explicit MXKStudentDevicePairIdentifier(PFCoder& coder);

  // Nothing unless "studentIdentifier" holds a non-empty string and
  // "deviceIdentifier", when present, holds a string. Other entries are ignored.
  static std::shared_ptr<MXKStudentDevicePairIdentifier> initWithDictionary(const PFValue& dictionary);
  // The string form back to a pair; nothing (and an error log line) for text
  // that is not a JSON object, and nothing for an object initWithDictionary refuses.
  static std::shared_ptr<MXKStudentDevicePairIdentifier> initWithString(std::string_view text);

  const std::string& studentIdentifier() const { return studentIdentifier_; }
  const std::optional<std::string>& deviceIdentifier() const { return deviceIdentifier_; }

  // {"deviceIdentifier": …, "studentIdentifier": …}, the device entry only
  // when there is a device.
  PFValue dictionaryValue() const;
  // The dictionary form as compact JSON (members in key order, no white
  // space); "" when it can't be written. Made once per pair: the store
  // writes it with every row.
  std::string stringValue() const;

  // Each pair's string form as base64 (padded, no line breaks), joined by ",".
  static std::string base64StringForStudentPairIdentifiers(
      const std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>>& pairs);
  // The reverse; pieces that don't give a pair are skipped.
  static std::vector<std::shared_ptr<MXKStudentDevicePairIdentifier>> studentDevicePairIdentifiersFromBase64String(
      std::string_view text);

  std::shared_ptr<MXKStudentDevicePairIdentifier> copy() const;

  bool isEqualToStudentDevicePairIdentifier(const MXKStudentDevicePairIdentifier& other) const;
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  std::string studentIdentifier_;
  std::optional<std::string> deviceIdentifier_;
  mutable std::once_flag stringOnce_;
  mutable std::string string_;
};

using MXKStudentDevicePairIdentifierRef = std::shared_ptr<MXKStudentDevicePairIdentifier>;

// Pairs compared by value.
using MXKStudentDevicePairIdentifierSet =
    std::unordered_set<MXKStudentDevicePairIdentifierRef, MXKObjectKeyHash, MXKObjectKeyEqual>;
