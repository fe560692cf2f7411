/*
 * Turns text, digit lists or random bytes into a checked PIN and renders a PIN as plain or
 * localized text. Text and random digits both end in PINWithDigits, the one factory that checks
 * count and range and fills in the digits, so a PIN from a factory holds 1 to kMaximumDigitCount
 * values of 0-9. No method here changes the digits of a finished PIN, which is why the localized
 * strings can be cached on first use and need no invalidation.
 */
#include "MentorixKit/classsession/MXKLocalizedPIN.h"

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFNumberFormatter.h"
#include "platform/lessonarykit/LSKError.h"

std::optional<std::vector<std::int64_t>> MXKLocalizedPIN::digitsFromString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::vector<std::int64_t> digits;
  digits.reserve(text.size());
  // A byte outside '0'-'9' is either another character or part of one (a
  // combining mark after a digit makes it no longer a plain digit).
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    digits.push_back(c - '0');
  }
  return digits;
}

bool MXKLocalizedPIN::digitsMatchInConstantTime(const std::vector<std::int64_t>& expected,
                                                const std::vector<std::int64_t>& answer) {
  // Every digit of the expected PIN is looked at whatever came before, and
  // the difference is gathered without branching on it.
  std::uint64_t difference = static_cast<std::uint64_t>(expected.size() ^ answer.size());
  const std::size_t answered = answer.size();
  for (std::size_t index = 0; index < expected.size(); ++index) {
    // A missing digit reads as -1, which differs from every digit 0-9. Extra digits of a longer
    // answer are not read; the sizes alone refuse them: {1, 2} against {1, 2, 3} starts the
    // difference at 2 ^ 3 = 1.
    const std::int64_t given = index < answered ? answer[index] : -1;
    difference |= static_cast<std::uint64_t>(expected[index] ^ given);
  }
  return difference == 0;
}

std::shared_ptr<MXKLocalizedPIN> MXKLocalizedPIN::PINWithString(std::string_view PIN, PFErrorRef* error) {
  auto digits = digitsFromString(PIN);
  if (!digits) {
    PFSetError(error, LSKInvalidParameterError("pin"));
    return nullptr;
  }
  return PINWithDigits(std::move(*digits), error);
}

std::shared_ptr<MXKLocalizedPIN> MXKLocalizedPIN::PINWithDigits(std::vector<std::int64_t> digits, PFErrorRef* error) {
  // digitsFromString sets no upper limit, so text of 33 digits gets as far as this check and is
  // refused here.
  bool sound = !digits.empty() && digits.size() <= kMaximumDigitCount;
  for (std::int64_t digit : digits) sound = sound && digit >= 0 && digit <= 9;
  if (!sound) {
    PFSetError(error, LSKInvalidParameterError("pin"));
    return nullptr;
  }
  auto PIN = std::make_shared<MXKLocalizedPIN>();
  PIN->pinDigits_ = std::move(digits);
  return PIN;
}

std::shared_ptr<MXKLocalizedPIN> MXKLocalizedPIN::randomPINWithDigitCount(std::size_t count, PFErrorRef* error) {
  // Checked before the loop, so an oversized count never sizes a request for random bytes and the
  // error names "count" rather than "pin".
  if (count == 0 || count > kMaximumDigitCount) {
    PFSetError(error, LSKInvalidParameterError("count"));
    return nullptr;
  }
  std::vector<std::int64_t> digits;
  while (digits.size() < count) {
    // Twice the bytes needed, so dropped ones rarely cost another round: 4 digits ask for 8 bytes,
    // and only 5 or more drops among them repeat the loop.
    auto bytes = PFSecureRandomBytes(2 * count);
    if (!bytes.ok()) {
      PFSetError(error, bytes.error());
      return nullptr;
    }
    // 250 is the largest multiple of 10 a byte holds: bytes above it are
    // dropped, so each digit is equally likely.
    for (std::uint8_t byte : bytes.value()) {
      // 137 gives 7 and 249 gives 9, while 253 is skipped.
      if (byte >= 250 || digits.size() == count) continue;
      digits.push_back(byte % 10);
    }
  }
  return PINWithDigits(std::move(digits), error);
}

std::string MXKLocalizedPIN::stringValue() const {
  std::string text;
  for (std::int64_t digit : pinDigits_) text.push_back(static_cast<char>('0' + digit));
  return text;
}

const PFNumberFormatter& MXKLocalizedPIN::digitFormatter() {
  // Made once; its locale is left unset, so it follows the current locale.
  static const PFNumberFormatter* formatter = [] {
    // Never deleted, so the shared reference stays usable while other statics are destroyed at
    // exit.
    auto* made = new PFNumberFormatter();
    made->setNumberStyle(PFNumberFormatterStyle::None);
    made->setUsesGroupingSeparator(false);
    made->setMaximumFractionDigits(0);
    return made;
  }();
  return *formatter;
}

const std::vector<std::string>& MXKLocalizedPIN::localizedDigits() const {
  if (!localizedDigits_) {
    std::vector<std::string> digits;
    digits.reserve(pinDigits_.size());
    for (std::int64_t digit : pinDigits_) digits.push_back(digitFormatter().stringFromInteger(digit));
    localizedDigits_ = std::move(digits);
  }
  return *localizedDigits_;
}

std::string MXKLocalizedPIN::localizedValue() const {
  std::string value;
  for (const auto& digit : localizedDigits()) value += digit;
  return value;
}

bool MXKLocalizedPIN::isEqual(const PFObject& other) const {
  const auto* PIN = dynamic_cast<const MXKLocalizedPIN*>(&other);
  return PIN && PIN->pinDigits_ == pinDigits_;
}

std::size_t MXKLocalizedPIN::hash() const {
  std::size_t hash = pinDigits_.size();
  // Starting from the size tells leading zeros apart: {0} gives 31, {0, 0} gives 1922.
  for (std::int64_t digit : pinDigits_) hash = hash * 31 + static_cast<std::size_t>(digit);
  return hash;
}

std::string MXKLocalizedPIN::description() const {
  return PFFormat("<%@: %p> (%ld digits)", className(), static_cast<const void*>(this),
                  static_cast<long>(pinDigits_.size()));
}
