/*
 * Wraps one value inside a parsed document and checks its kind before giving anything out. Each
 * lookup first checks that the reader's own value is the right container, then finds the child and
 * passes it, or null when missing, to subReader, which checks the child's kind. Child readers
 * share ownership of the document and point into it, so they may outlive the reader that made
 * them. Failures return null and, where the caller gave an error slot, fill it through typeError.
 */
#include "LessonaryViewModelKit/catalog_inbox/json/LVMJSONReader.h"

#include <utility>

#include "MentorixKit/core/errors/MXKError.h"

namespace {
// Callers that don't need the reason may pass a null slot; the error is then dropped.
void store(PFErrorRef* out, PFErrorRef error) {
  if (out) *out = std::move(error);
}
}  // namespace

// The reader is built before the check so that the error can carry its root path; a wrong kind
// discards it again.
std::unique_ptr<LVMJSONReader> LVMJSONReader::readerForDictionary(PFValue value, PFErrorRef* error) {
  auto reader = std::make_unique<LVMJSONReader>(std::move(value));
  if (!reader->dictionaryRootWithError(error)) return nullptr;
  return reader;
}

std::unique_ptr<LVMJSONReader> LVMJSONReader::readerForArray(PFValue value, PFErrorRef* error) {
  auto reader = std::make_unique<LVMJSONReader>(std::move(value));
  if (!reader->arrayRootWithError(error)) return nullptr;
  return reader;
}

// value_ is read from document_, which works because the class declares document_ first and
// members are initialized in that order.
LVMJSONReader::LVMJSONReader(std::shared_ptr<const PFValue> object, std::string path)
    : document_(std::move(object)), value_(document_.get()), path_(std::move(path)) {}

LVMJSONReader::LVMJSONReader(PFValue object, std::string path)
    : LVMJSONReader(std::make_shared<const PFValue>(std::move(object)), std::move(path)) {}

// The value must lie inside the document: only document_ keeps it alive, as value_ is a plain
// pointer.
LVMJSONReader::LVMJSONReader(std::shared_ptr<const PFValue> document, const PFValue* value, std::string path)
    : document_(std::move(document)), value_(value), path_(std::move(path)) {}

std::string LVMJSONReader::nameOfClass(LVMJSONClass kind) {
  switch (kind) {
    case LVMJSONClass::Dictionary: return "Dictionary";
    case LVMJSONClass::Array: return "Array";
    case LVMJSONClass::String: return "String";
    case LVMJSONClass::Number: return "Number";
  }
  // Reached only by a value outside the enumeration, since the switch covers all four kinds.
  return "nil";
}

// Tells a missing value ("nil") from a JSON null that is present ("Null"), so an error shows which
// of the two was found.
std::string LVMJSONReader::classNameOfValue(const PFValue* value) {
  if (!value) return "nil";
  if (value->isDictionary()) return nameOfClass(LVMJSONClass::Dictionary);
  if (value->isArray()) return nameOfClass(LVMJSONClass::Array);
  if (value->isString()) return nameOfClass(LVMJSONClass::String);
  if (value->isNumber()) return nameOfClass(LVMJSONClass::Number);
  if (value->isBool()) return "Bool";
  if (value->isNull()) return "Null";
  return "Other";
}

bool LVMJSONReader::valueIsOfClass(const PFValue* value, LVMJSONClass kind) {
  if (!value) return false;
  switch (kind) {
    case LVMJSONClass::Dictionary: return value->isDictionary();
    case LVMJSONClass::Array: return value->isArray();
    case LVMJSONClass::String: return value->isString();
    case LVMJSONClass::Number: return value->isNumber();
  }
  return false;
}

// Carries the path and both kind names in the user info, so a caller can report the mismatch
// without the document.
PFErrorRef LVMJSONReader::typeError(const std::string& path, LVMJSONClass expected, const PFValue* found) {
  return MXKErrorWithCodeAndUserInfo(MXKErrorCodeUnexpectedClass,
                                     PFValue::Dictionary{{MXKIdentifierErrorKey, path},
                                                         {MXKExpectedClassErrorKey, nameOfClass(expected)},
                                                         {MXKActualClassErrorKey, classNameOfValue(found)}});
}

const PFValue* LVMJSONReader::rootOfClass(LVMJSONClass expected, PFErrorRef* error) const {
  if (valueIsOfClass(value_, expected)) return value_;
  store(error, typeError(path_, expected, value_));
  return nullptr;
}

const PFValue::Dictionary* LVMJSONReader::dictionaryRootWithError(PFErrorRef* error) const {
  const PFValue* root = rootOfClass(LVMJSONClass::Dictionary, error);
  return root ? root->dictionaryValue() : nullptr;
}

const PFValue::Array* LVMJSONReader::arrayRootWithError(PFErrorRef* error) const {
  const PFValue* root = rootOfClass(LVMJSONClass::Array, error);
  return root ? root->arrayValue() : nullptr;
}

// The error names the child's path, not this reader's, so path has to be complete before the call.
std::unique_ptr<LVMJSONReader> LVMJSONReader::subReader(const PFValue* value, std::string path,
                                                        LVMJSONClass expected, PFErrorRef* error) const {
  if (!valueIsOfClass(value, expected)) {
    store(error, typeError(path, expected, value));
    return nullptr;
  }
  return std::unique_ptr<LVMJSONReader>(new LVMJSONReader(document_, value, std::move(path)));
}

// Two different errors are possible. If this value is no dictionary, the error has this reader's
// own path and expects "Dictionary"; if the member is missing or of another kind, it has the
// member's path and the kind asked for.
std::unique_ptr<LVMJSONReader> LVMJSONReader::subReaderForKeyOfClass(std::string_view key, LVMJSONClass expected,
                                                                     PFErrorRef* error) const {
  const PFValue::Dictionary* dictionary = dictionaryRootWithError(error);
  if (!dictionary) return nullptr;
  auto found = dictionary->find(key);
  return subReader(found == dictionary->end() ? nullptr : &found->second, subpathWithComponent(key), expected, error);
}

std::unique_ptr<LVMJSONReader> LVMJSONReader::subReaderForIndexOfClass(std::size_t index, LVMJSONClass expected,
                                                                       PFErrorRef* error) const {
  const PFValue::Array* array = arrayRootWithError(error);
  if (!array) return nullptr;
  // With three elements, index 3 fails the bounds test, becomes null and is reported under a path
  // ending in ".3" with "nil" as the actual kind.
  return subReader(index < array->size() ? &(*array)[index] : nullptr, subpathWithComponent(std::to_string(index)),
                   expected, error);
}

// The temporary reader dies on return, but the pointer stays good while this reader, or another on
// the same document, lives.
const PFValue* LVMJSONReader::objectForJSONKeyOfClass(std::string_view key, LVMJSONClass expected,
                                                      PFErrorRef* error) const {
  auto reader = subReaderForKeyOfClass(key, expected, error);
  return reader ? reader->JSONObject() : nullptr;
}

const PFValue* LVMJSONReader::objectAtIndexOfClass(std::size_t index, LVMJSONClass expected,
                                                   PFErrorRef* error) const {
  auto reader = subReaderForIndexOfClass(index, expected, error);
  return reader ? reader->JSONObject() : nullptr;
}

// Builds the path one step at a time: "__root__" with "results" gives "__root__.results", and "3"
// on a reader there gives "__root__.results.3".
std::string LVMJSONReader::subpathWithComponent(std::string_view component) const {
  std::string path = path_;
  path += '.';
  path += component;
  return path;
}
