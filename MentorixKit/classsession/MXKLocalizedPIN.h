#pragma once
// An invitation PIN: its digits, and the same digits in the shapes of the
// user's locale for the invite-students screen (`localizedValue`).
//
// A PIN is digits only: text with anything else in it is refused, never
// read as zeros (which would let "abcd" stand for "0000"). New PINs come from
// the kernel's random source. The PIN is a secret: the description shows
// only how many digits it has.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"

class PFNumberFormatter;

class MXKLocalizedPIN : public PFObject {
 public:
  // The longest PIN taken, in digits.
  static constexpr std::size_t kMaximumDigitCount = 32;

  // An empty PIN.
  MXKLocalizedPIN() = default;
  // initWithPIN: nothing, with LessonaryKit error 2 naming "pin", for text
  // that is not 1 to kMaximumDigitCount digits 0-9.
  [[nodiscard]] static std::shared_ptr<MXKLocalizedPIN> PINWithString(std::string_view PIN,
                                                                      PFErrorRef* error = nullptr);
  // initWithPINDigits: the same refusal for a number outside 0...9 or a
  // count outside 1...kMaximumDigitCount.
  [[nodiscard]] static std::shared_ptr<MXKLocalizedPIN> PINWithDigits(std::vector<std::int64_t> digits,
                                                                      PFErrorRef* error = nullptr);
  // A new PIN of `count` (1...kMaximumDigitCount) digits, each uniform over
  // 0-9, from the kernel's random source; nothing with the error when the
  // kernel gives none.
  [[nodiscard]] static std::shared_ptr<MXKLocalizedPIN> randomPINWithDigitCount(std::size_t count,
                                                                                PFErrorRef* error = nullptr);

  // One digit per character; nothing when any character is not one of the
  // digits 0-9, or for empty text.
  static std::optional<std::vector<std::int64_t>> digitsFromString(std::string_view text);
  // Whether two PINs have the same digits. Its time depends only on the
  // length of `expected`, never on how much of `answer` matches.
  static bool digitsMatchInConstantTime(const std::vector<std::int64_t>& expected,
                                        const std::vector<std::int64_t>& answer);

  const std::vector<std::int64_t>& pinDigits() const { return pinDigits_; }
  // The digits as "0"-"9".
  std::string stringValue() const;
  // The digits in the current locale's shapes, made on first use and kept.
  const std::vector<std::string>& localizedDigits() const;
  // The localized digits with no separator; empty for an empty PIN.
  std::string localizedValue() const;
  // The formatter of single digits the process shares: no fractions, the
  // current locale's digits.
  static const PFNumberFormatter& digitFormatter();

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::vector<std::int64_t> pinDigits_;
  mutable std::optional<std::vector<std::string>> localizedDigits_;
};

using MXKLocalizedPINRef = std::shared_ptr<MXKLocalizedPIN>;
