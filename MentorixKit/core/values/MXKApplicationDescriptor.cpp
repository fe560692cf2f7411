/*
 * Implements a value made of a platform number and a bundle identifier, with a text form, an
 * archive form, ordering and equality. stringValue and descriptorFromString convert to and from
 * text, split at the first hyphen; encodeWithCoder and the coder constructor do the same for
 * archives through shared keys. compare, isEqual and hash rest on the same two fields, so a new
 * field would have to be added to each.
 */
#include "MentorixKit/core/values/MXKApplicationDescriptor.h"

#include <functional>

#include "MentorixKit/core/values/MXKDevicePlatform.h"
#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFFormat.h"

PF_REGISTER_CLASS(MXKApplicationDescriptor, PFObject);

namespace {
// Writer and reader share these keys; a string the coder cannot supply decodes as empty.
constexpr const char* kApplicationDescriptorBundleIdentifierKey = "bundleIdentifier";
constexpr const char* kApplicationDescriptorPlatformKey = "platform";

// An optional sign and digits at the start; no digits give 0. A value beyond
// the range keeps its last representable form rather than wrapping.
std::int64_t applicationDescriptorLeadingInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tests before multiplying, so value never overflows. With value at 922337203685477580 a next
    // digit of 7 still fits and gives INT64_MAX, while 8 lowers the bound to 922337203685477579
    // and returns the limit.
    if (value > (INT64_MAX - (text[i] - '0')) / 10) return negative ? INT64_MIN : INT64_MAX;
    value = value * 10 + (text[i] - '0');
  }
  // value is at most INT64_MAX, so its negation fits.
  return negative ? -value : value;
}
}  // namespace

MXKApplicationDescriptor::MXKApplicationDescriptor()
    : bundleIdentifier_(PFFormat("%@.invalid", std::string("MXKApplicationDescriptor"))) {}

MXKApplicationDescriptor::MXKApplicationDescriptor(std::string bundleIdentifier, std::uint64_t platform)
    : bundleIdentifier_(std::move(bundleIdentifier)), platform_(platform) {}

MXKApplicationDescriptor::MXKApplicationDescriptor(PFCoder& coder)
    : bundleIdentifier_(coder.decodeStringForKey(kApplicationDescriptorBundleIdentifierKey).value_or("")) {
  const PFValue number = coder.decodeNumberForKey(kApplicationDescriptorPlatformKey);
  // A null number leaves platform_ at 0 without an error; a boolean, a negative or a non-integer
  // is reported through the coder.
  if (auto integer = number.integerValue(); integer && !number.isBool() && *integer >= 0)
    platform_ = static_cast<std::uint64_t>(*integer);
  else if (!number.isNull())
    coder.failWithError(PFError::errorWithDomain(PFCocoaErrorDomain, PFCoderReadCorruptError,
                                                 {{"NSDebugDescription", "platform is not an unsigned integer"}}));
}

MXKApplicationDescriptorRef MXKApplicationDescriptor::descriptorWithBundleIdentifierPlatform(std::string bundleIdentifier,
                                                                                             std::uint64_t platform) {
  return std::make_shared<MXKApplicationDescriptor>(std::move(bundleIdentifier), platform);
}

MXKApplicationDescriptorRef MXKApplicationDescriptor::descriptorFromString(std::string_view string) {
  // Only the first hyphen splits, as an identifier may hold more: "2-com.a-b" gives platform 2 and
  // "com.a-b".
  const std::size_t hyphen = string.find('-');
  if (hyphen == std::string_view::npos) return nullptr;
  // The platform reads the number as the unsigned platform value, as the
  // string form wrote it.
  const auto platform = static_cast<std::uint64_t>(applicationDescriptorLeadingInteger(string.substr(0, hyphen)));
  return descriptorWithBundleIdentifierPlatform(std::string(string.substr(hyphen + 1)), platform);
}

const std::set<std::pair<std::uint64_t, std::string>>& MXKApplicationDescriptor::excludedApplications() {
  // Pairs match exactly: an identifier listed for one platform is not thereby excluded on another.
  // Built once, so the returned reference stays valid.
  static const std::set<std::pair<std::uint64_t, std::string>> excluded{
      {2, "com.vorel.parlo.launcher"},
      {2, "com.vorel.varnix.lessonary"},
      {1, "com.vorel.lessonary"},
  };
  return excluded;
}

std::string MXKApplicationDescriptor::stringValue() const {
  return PFFormat("%lu-%@", static_cast<unsigned long>(platform_), bundleIdentifier_);
}

bool MXKApplicationDescriptor::isExcluded() const {
  return excludedApplications().contains({platform_, bundleIdentifier_});
}

int MXKApplicationDescriptor::compare(const MXKApplicationDescriptor& other) const {
  if (platform_ != other.platform_) return platform_ < other.platform_ ? -1 : 1;
  const int order = bundleIdentifier_.compare(other.bundleIdentifier_);
  // std::string::compare promises only a sign, so it is reduced to -1, 0 or 1.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

bool MXKApplicationDescriptor::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* descriptor = dynamic_cast<const MXKApplicationDescriptor*>(&other);
  // The class check keeps equality symmetric: a subclass with the same fields could pass the cast
  // in one direction only.
  return descriptor && descriptor->className() == className() && descriptor->platform_ == platform_ &&
         descriptor->bundleIdentifier_ == bundleIdentifier_;
}

std::size_t MXKApplicationDescriptor::hash() const {
  // Leaves out the class, which isEqual checks; unequal objects may share a hash, equal ones must.
  return std::hash<std::string>()(bundleIdentifier_) ^ std::hash<std::uint64_t>()(platform_);
}

std::string MXKApplicationDescriptor::description() const {
  return PFFormat("<%@: %p { bundleIdentifier = %@, platform = %@ }>", className(), static_cast<const void*>(this),
                  bundleIdentifier_, MXK_NSStringFromLSKDevicePlatform(static_cast<LSKDevicePlatform>(platform_)));
}

void MXKApplicationDescriptor::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(PFValue(bundleIdentifier_), kApplicationDescriptorBundleIdentifierKey);
  coder.encodeValue(PFValue(static_cast<std::int64_t>(platform_)), kApplicationDescriptorPlatformKey);
}
