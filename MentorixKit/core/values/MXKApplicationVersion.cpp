/*
 * Turns version text, three given numbers or an archive into a triple of 64-bit integers that can
 * be compared, hashed, printed and archived. Text is cut at the dots and each piece goes through
 * leadingInteger, so malformed text yields numbers, not an error. Archived values go through
 * decodeInteger, which reports a wrong kind on the coder, so the coder's error has to be checked
 * after decoding.
 */
#include "MentorixKit/core/values/MXKApplicationVersion.h"

#include <limits>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKApplicationVersion, PFObject);

namespace {
constexpr const char* kMajorKey = "majorVersion";
constexpr const char* kMinorKey = "minorVersion";
constexpr const char* kMaintenanceKey = "maintenanceVersion";

// Leading white space, an optional sign, then digits; anything after is
// ignored. Out-of-range text is clamped rather than wrapped.
std::int64_t leadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, so the signed arithmetic cannot overflow. For 9223372036854775808
    // the value before the last digit is 922337203685477580, above (kMax - 8) / 10 =
    // 922337203685477579, so the result is clamped; with a last digit of 7 the number is still
    // read exactly.
    if (value > (kMax - digit) / 10) return negative ? std::numeric_limits<std::int64_t>::min() : kMax;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// A missing key gives `absent` without an error; a boolean or a value with no integer form fails
// the decode. An error already on the coder returns first, so no second one is reported over it.
std::int64_t decodeInteger(PFCoder& coder, const char* key, std::int64_t absent) {
  if (!coder.containsValueForKey(key)) return absent;
  PFValue number = coder.decodeNumberForKey(key);
  if (coder.error()) return absent;
  auto integer = number.integerValue();
  if (!integer || number.isBool()) {
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                                 {{"NSDebugDescription", PFFormat("%@ is not an integer", key)}}));
    return absent;
  }
  return *integer;
}
}  // namespace

MXKApplicationVersion::MXKApplicationVersion(std::optional<std::string_view> shortBundleVersion) {
  // Keeps the member defaults, -1.0.0. An empty string is different: it passes through the loop
  // and gives 0.0.0.
  if (!shortBundleVersion) return;
  std::int64_t* parts[] = {&major_, &minor_, &maintenance_};
  std::string_view rest = *shortBundleVersion;
  for (std::int64_t* part : parts) {
    const std::size_t dot = rest.find('.');
    *part = leadingInteger(rest.substr(0, dot));
    // Parts not reached keep their default 0, so "7" becomes 7.0.0.
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
}

MXKApplicationVersion::MXKApplicationVersion(std::int64_t major, std::int64_t minor, std::int64_t maintenance)
    : major_(major), minor_(minor), maintenance_(maintenance) {}

// A missing key reads as 0, not as the -1 default of major_, so an archive with none of the keys
// gives 0.0.0 and not the unknown version.
MXKApplicationVersion::MXKApplicationVersion(PFCoder& coder)
    : major_(decodeInteger(coder, kMajorKey, 0)),
      minor_(decodeInteger(coder, kMinorKey, 0)),
      maintenance_(decodeInteger(coder, kMaintenanceKey, 0)) {}

std::shared_ptr<const MXKApplicationVersion> MXKApplicationVersion::applicationVersionForShortBundleVersion(
    std::optional<std::string_view> shortBundleVersion) {
  if (!shortBundleVersion) return unknownApplicationVersion();
  return std::make_shared<const MXKApplicationVersion>(shortBundleVersion);
}

std::shared_ptr<const MXKApplicationVersion> MXKApplicationVersion::unknownApplicationVersion() {
  static const auto unknown = std::make_shared<const MXKApplicationVersion>(std::nullopt);
  return unknown;
}

int MXKApplicationVersion::compareTo(const MXKApplicationVersion& other) const {
  const std::int64_t mine[] = {major_, minor_, maintenance_};
  const std::int64_t theirs[] = {other.major_, other.minor_, other.maintenance_};
  // The first differing part decides, as a number: 2.10.0 is above 2.9.5 because 10 > 9.
  for (int i = 0; i < 3; ++i)
    if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
  return 0;
}

bool MXKApplicationVersion::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* version = dynamic_cast<const MXKApplicationVersion*>(&other);
  return version && version->className() == className() && version->major_ == major_ &&
         version->minor_ == minor_ && version->maintenance_ == maintenance_;
}

std::size_t MXKApplicationVersion::hash() const {
  // XOR ignores order, so 1.2.0 and 2.1.0 both hash to 3; isEqual tells them apart.
  return static_cast<std::size_t>(major_ ^ minor_ ^ maintenance_);
}

std::string MXKApplicationVersion::description() const {
  return PFFormat("<%@: %lld.%lld.%lld>", className(), static_cast<long long>(major_), static_cast<long long>(minor_),
                  static_cast<long long>(maintenance_));
}

void MXKApplicationVersion::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(major_), kMajorKey);
  coder.encodeValue(PFValue(minor_), kMinorKey);
  coder.encodeValue(PFValue(maintenance_), kMaintenanceKey);
}
