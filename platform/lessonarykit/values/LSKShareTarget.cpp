/*
 * Turns a share target into its dictionary form and back, and bases equality on that form. Reading
 * is lenient: an entry that is missing or of another kind leaves its field empty or false. Reader
 * and writer use the same key constants, so renaming a key also changes what older dictionaries
 * give back.
 */
#include "platform/lessonarykit/values/LSKShareTarget.h"

#include "platform/foundation/PFFormat.h"

namespace {
constexpr const char* kCourseIdentifierKey = "courseIdentifier";
constexpr const char* kTypeKey = "type";
constexpr const char* kIdentifierKey = "identifier";
constexpr const char* kShareTargetDisplayNameKey = "displayName";
constexpr const char* kSecondaryNameKey = "secondaryName";
constexpr const char* kCourseKey = "isCourse";
constexpr const char* kGroupKey = "isGroup";
constexpr const char* kSupportsFileURLsKey = "supportsFileURLs";
constexpr const char* kIconImageDataKey = "iconImageData";

// Returns a reference, so the null for an absent key is static: a local one would be gone before
// the caller looked at it.
const PFValue& shareTargetEntry(const PFValue::Dictionary& dictionary, const char* key) {
  static const PFValue null;
  auto it = dictionary.find(key);
  return it == dictionary.end() ? null : it->second;
}

std::optional<std::string> shareTargetString(const PFValue::Dictionary& dictionary, const char* key) {
  auto* s = shareTargetEntry(dictionary, key).stringValue();
  return s ? std::optional<std::string>(*s) : std::nullopt;
}

bool flagIn(const PFValue::Dictionary& dictionary, const char* key) {
  const PFValue& value = shareTargetEntry(dictionary, key);
  return value.isBool() && *value.boolValue();
}
}  // namespace

LSKShareTarget::LSKShareTarget(const PFValue::Dictionary& dictionary)
    : type_(shareTargetString(dictionary, kTypeKey)),
      identifier_(shareTargetString(dictionary, kIdentifierKey)),
      displayName_(shareTargetString(dictionary, kShareTargetDisplayNameKey)),
      secondaryName_(shareTargetString(dictionary, kSecondaryNameKey)),
      course_(flagIn(dictionary, kCourseKey)),
      group_(flagIn(dictionary, kGroupKey)),
      supportsFileURLs_(flagIn(dictionary, kSupportsFileURLsKey)) {
  // The identifier travels as text; initWithString here undoes the stringValue() of
  // dictionaryRepresentation.
  if (auto course = shareTargetString(dictionary, kCourseIdentifierKey))
    courseIdentifier_ = FWFControlGroupIdentifier::initWithString(*course);
  if (auto* data = shareTargetEntry(dictionary, kIconImageDataKey).dataValue()) iconImageData_ = *data;
}

PFValue::Dictionary LSKShareTarget::dictionaryRepresentation() const {
  // The flags are written even when false, while optional fields appear only when set. An unset
  // display name thus stays unset after a round trip, and an empty one comes back empty.
  PFValue::Dictionary result{
      {kCourseKey, course_}, {kGroupKey, group_}, {kSupportsFileURLsKey, supportsFileURLs_}};
  if (courseIdentifier_) result[kCourseIdentifierKey] = courseIdentifier_->stringValue();
  if (type_) result[kTypeKey] = *type_;
  if (identifier_) result[kIdentifierKey] = *identifier_;
  if (displayName_) result[kShareTargetDisplayNameKey] = *displayName_;
  if (secondaryName_) result[kSecondaryNameKey] = *secondaryName_;
  if (iconImageData_) result[kIconImageDataKey] = *iconImageData_;
  return result;
}

PFValue::Dictionary LSKShareTarget::sandboxExtensionsForFileURLs(const std::vector<PFURL>& fileURLs) {
  PFValue::Dictionary result;
  for (std::size_t i = 0; i < fileURLs.size(); ++i) {
    // Skipped links still use up their index: file, web, file gives the keys "0" and "2", so a
    // peer can match tokens to the original list.
    if (!fileURLs[i].isFileURL()) continue;
    const std::string path = fileURLs[i].path();
    PFData token(path.begin(), path.end());
    token.push_back(0);
    result[std::to_string(i)] = std::move(token);
  }
  return result;
}

bool LSKShareTarget::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* o = dynamic_cast<const LSKShareTarget*>(&other);
  return o && o->dictionaryRepresentation() == dictionaryRepresentation();
}

std::size_t LSKShareTarget::hash() const {
  // Equal targets have equal identifiers and types, so they hash alike. Targets differing only in
  // other fields collide, and isEqual tells them apart.
  return std::hash<std::string>()(identifier_.value_or("")) ^ std::hash<std::string>()(type_.value_or(""));
}

std::string LSKShareTarget::description() const {
  return PFFormat("<%@: %@ %@ \"%@\" (%@)>", className(), type_.value_or("(no type)"),
                  identifier_.value_or("(no identifier)"), displayName_.value_or(""), secondaryName_.value_or(""));
}
