/*
 * Gives typed access to a dictionary of file resource values. A getter looks its key up with find
 * and converts what it gets, so a missing value or one of the wrong kind comes back empty, or as 0
 * from size. A setter goes the other way: orNull turns an empty optional into a null value, and
 * setValue erases the key for it.
 */
#include "MentorixKit/core/files/MXKURLResources.h"

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFURLResources.h"

namespace {

// Points into the dictionary rather than copying the value, so the result must not be kept across
// a change to that dictionary.
const PFValue* find(const PFValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  return it == d.end() ? nullptr : &it->second;
}

// An optional holding false or 0 is not empty: it becomes a real value and is stored, while
// std::nullopt becomes null and removes the key.
template <class T>
PFValue orNull(const std::optional<T>& v) {
  return v ? PFValue(*v) : PFValue();
}

}  // namespace

// Builds the plain class even when called on a mutable object, so the result has no setters.
std::shared_ptr<MXKURLResources> MXKURLResources::copy() const { return std::make_shared<MXKURLResources>(resources_); }

std::shared_ptr<MXKMutableURLResources> MXKURLResources::mutableCopy() const {
  return std::make_shared<MXKMutableURLResources>(resources_);
}

std::optional<PFDate> MXKURLResources::creationDate() const {
  const PFValue* v = find(resources_, PFURLCreationDateKey);
  return v ? v->dateValue() : std::nullopt;
}

std::optional<bool> MXKURLResources::isDirectory() const {
  const PFValue* v = find(resources_, PFURLIsDirectoryKey);
  return v ? v->boolValue() : std::nullopt;
}

std::optional<std::int64_t> MXKURLResources::documentIdentifier() const {
  const PFValue* v = find(resources_, PFURLDocumentIdentifierKey);
  return v && v->isInteger() ? v->integerValue() : std::nullopt;
}

std::optional<PFDate> MXKURLResources::lastModificationDate() const {
  const PFValue* v = find(resources_, PFURLContentModificationDateKey);
  return v ? v->dateValue() : std::nullopt;
}

std::optional<std::string> MXKURLResources::localizedName() const {
  const PFValue* v = find(resources_, PFURLLocalizedNameKey);
  return v && v->stringValue() ? std::optional<std::string>(*v->stringValue()) : std::nullopt;
}

std::optional<std::string> MXKURLResources::path() const {
  const PFValue* v = find(resources_, PFURLPathKey);
  return v && v->stringValue() ? std::optional<std::string>(*v->stringValue()) : std::nullopt;
}

// A missing, non-integer or negative value reads as 0. Without the sign test a stored -5 would be
// cast to 18446744073709551611.
std::uint64_t MXKURLResources::size() const {
  const PFValue* v = find(resources_, PFURLFileSizeKey);
  auto n = v && v->isInteger() ? v->integerValue() : std::nullopt;
  return n && *n > 0 ? static_cast<std::uint64_t>(*n) : 0;
}

std::string MXKURLResources::description() const {
  return PFFormat("<%@: %@>", className(), PFValue(resources_).description());
}

void MXKURLResources::setValue(const char* key, PFValue value) {
  if (value.isNull())
    resources_.erase(key);
  else
    resources_[key] = std::move(value);
}

void MXKMutableURLResources::setCreationDate(std::optional<PFDate> date) { setValue(PFURLCreationDateKey, orNull(date)); }
void MXKMutableURLResources::setDirectory(std::optional<bool> directory) {
  setValue(PFURLIsDirectoryKey, orNull(directory));
}
void MXKMutableURLResources::setDocumentIdentifier(std::optional<std::int64_t> identifier) {
  setValue(PFURLDocumentIdentifierKey, orNull(identifier));
}
void MXKMutableURLResources::setLastModificationDate(std::optional<PFDate> date) {
  setValue(PFURLContentModificationDateKey, orNull(date));
}
void MXKMutableURLResources::setLocalizedName(std::optional<std::string> name) {
  setValue(PFURLLocalizedNameKey, orNull(name));
}
void MXKMutableURLResources::setPath(std::optional<std::string> path) { setValue(PFURLPathKey, orNull(path)); }
// Unlike the other setters this one cannot remove the key: a size of 0 is stored as 0. Without the
// clamp 2^63 would turn negative, and size() would read it back as 0.
void MXKMutableURLResources::setSize(std::uint64_t size) {
  // Stored as a non-negative integer; sizes beyond the signed range are clamped.
  setValue(PFURLFileSizeKey, static_cast<std::int64_t>(std::min<std::uint64_t>(size, INT64_MAX)));
}
