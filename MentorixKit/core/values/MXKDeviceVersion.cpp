/*
 * Keeps a system name and version text together with up to three numbers parsed from that text.
 * Ordering uses the numbers, while equality and hashing use the two strings, so the two notions
 * can differ. The fixed versions are made on first use and shared by all callers.
 */
#include "MentorixKit/core/values/MXKDeviceVersion.h"

#include <cstdlib>
#include <functional>

#include "platform/foundation/PFFormat.h"

namespace {
// The leading integer of a component ("3b" is 3, "" and "x" are 0), bounded
// so that outside text cannot overflow it.
long leadingInteger(const std::string& text) {
  long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Stops once nine or more digits have built a value above 100000000. The largest possible
    // result is 1000000009, which fits even a 32-bit long; 123456789012 is cut to 123456789.
    if (value > 100000000) break;
    value = value * 10 + (c - '0');
  }
  return value;
}
}  // namespace

MXKDeviceVersion::MXKDeviceVersion(std::string systemName, std::string systemVersion)
    : systemName_(std::move(systemName)), systemVersion_(std::move(systemVersion)) {
  // Parses the member, because the parameter has been moved from. "10.14.4" is read from offsets
  // 0, 3 and 6 as 10, 14 and 4; "11.3" ends after two parts and leaves patch_ at its initial
  // value.
  long* parts[] = {&major_, &minor_, &patch_};
  std::size_t start = 0;
  for (long* part : parts) {
    if (start > systemVersion_.size()) break;
    const std::size_t dot = systemVersion_.find('.', start);
    *part = leadingInteger(systemVersion_.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

#define MXK_DEVICE_VERSION(function, name, version)                                               \
  std::shared_ptr<const MXKDeviceVersion> MXKDeviceVersion::function() {                         \
    static const auto value = std::make_shared<const MXKDeviceVersion>(name, version);            \
    return value;                                                                                 \
  }

MXK_DEVICE_VERSION(Tabrix11_3, "Tabrix", "11.3")
MXK_DEVICE_VERSION(Tabrix12_2, "Tabrix", "12.2")
MXK_DEVICE_VERSION(Tabrix13_0, "Tabrix", "13.0")
MXK_DEVICE_VERSION(Varnix10_14_4, "Varnix", "10.14.4")
MXK_DEVICE_VERSION(Varnix10_15, "Varnix", "10.15")

PFComparisonResult MXKDeviceVersion::compare(const MXKDeviceVersion& other) const {
  // Only a shortcut for identical strings. The names play no part in the order below, so Tabrix
  // 12.2 and Varnix 12.2 compare as Same although they are not equal, as do "13.0" and "13.00".
  if (isEqual(other)) return PFComparisonResult::Same;
  const long mine[] = {major_, minor_, patch_};
  const long theirs[] = {other.major_, other.minor_, other.patch_};
  for (int i = 0; i < 3; ++i) {
    if (mine[i] != theirs[i]) return PFCompareOrdered(mine[i], theirs[i]);
  }
  return PFComparisonResult::Same;
}

bool MXKDeviceVersion::isEqual(const PFObject& other) const {
  auto* version = dynamic_cast<const MXKDeviceVersion*>(&other);
  return version && systemName_ == version->systemName_ && systemVersion_ == version->systemVersion_;
}

// Joins the same two strings that isEqual compares, so equal versions hash alike.
std::size_t MXKDeviceVersion::hash() const { return std::hash<std::string>()(systemName_ + systemVersion_); }

std::string MXKDeviceVersion::description() const {
  return PFFormat("<%@: %@ %@>", className(), systemName_, systemVersion_);
}
