/*
 * Turns the dictionary reported for one app into a typed value and back. Reading goes through one
 * string helper that treats a missing entry and an entry of the wrong kind alike, and only the
 * bundle identifier can make it fail. Writing leaves absent fields out rather than storing nulls.
 */
#include "platform/lessonarykit/values/LSKApplicationInfo.h"

#include "platform/foundation/PFFormat.h"

namespace {
constexpr const char* kBundleIdentifierKey = "bundleIdentifier";
constexpr const char* kShortVersionStringKey = "shortVersionString";
constexpr const char* kBundleVersionKey = "bundleVersion";
constexpr const char* kApplicationInfoDisplayNameKey = "displayName";

std::optional<std::string> applicationInfoString(const PFValue::Dictionary& dictionary, const char* key) {
  auto it = dictionary.find(key);
  if (it == dictionary.end() || !it->second.isString()) return std::nullopt;
  return *it->second.stringValue();
}
}  // namespace

// Takes the identifier as given; the test for an empty one belongs to the dictionary path.
LSKApplicationInfo::LSKApplicationInfo(std::string bundleIdentifier, std::optional<std::string> shortVersionString,
                                       std::optional<std::string> bundleVersion,
                                       std::optional<std::string> displayName)
    : bundleIdentifier_(std::move(bundleIdentifier)),
      shortVersionString_(std::move(shortVersionString)),
      bundleVersion_(std::move(bundleVersion)),
      displayName_(std::move(displayName)) {}

std::optional<std::string> LSKApplicationInfo::bundleIdentifierFromDictionaryRepresentation(
    const PFValue::Dictionary& dictionary) {
  auto identifier = applicationInfoString(dictionary, kBundleIdentifierKey);
  if (!identifier || identifier->empty()) return std::nullopt;
  return identifier;
}

std::shared_ptr<LSKApplicationInfo> LSKApplicationInfo::initWithDictionaryRepresentation(
    const PFValue::Dictionary& dictionary) {
  // With "bundleIdentifier" = "a.b" and "bundleVersion" = the number 7, the info gets the
  // identifier a.b and no bundle version, since 7 is not a string.
  auto identifier = bundleIdentifierFromDictionaryRepresentation(dictionary);
  if (!identifier) return nullptr;
  return std::make_shared<LSKApplicationInfo>(std::move(*identifier), applicationInfoString(dictionary, kShortVersionStringKey),
                                              applicationInfoString(dictionary, kBundleVersionKey),
                                              applicationInfoString(dictionary, kApplicationInfoDisplayNameKey));
}

PFValue::Dictionary LSKApplicationInfo::dictionaryRepresentation() const {
  PFValue::Dictionary result{{kBundleIdentifierKey, bundleIdentifier_}};
  if (shortVersionString_) result[kShortVersionStringKey] = *shortVersionString_;
  if (bundleVersion_) result[kBundleVersionKey] = *bundleVersion_;
  if (displayName_) result[kApplicationInfoDisplayNameKey] = *displayName_;
  return result;
}

bool LSKApplicationInfo::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // The cast gives null for an object of another class, which then compares unequal.
  auto* o = dynamic_cast<const LSKApplicationInfo*>(&other);
  return o && o->bundleIdentifier_ == bundleIdentifier_ && o->shortVersionString_ == shortVersionString_ &&
         o->bundleVersion_ == bundleVersion_ && o->displayName_ == displayName_;
}

// Uses two of the four compared fields. That keeps equal infos on equal hashes, while infos that
// differ only in bundle version or display name collide and are told apart by isEqual. A field
// added here must also be compared there.
std::size_t LSKApplicationInfo::hash() const {
  return std::hash<std::string>()(bundleIdentifier_) ^ std::hash<std::string>()(shortVersionString_.value_or(""));
}

std::string LSKApplicationInfo::description() const {
  return PFFormat("<%@: %@ %@>", className(), bundleIdentifier_, shortVersionString_.value_or("(no version)"));
}
