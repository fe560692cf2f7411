/*
 * The virtual methods defined here are the answers for the wrong direction and never return, so a
 * concrete coder overrides those of its own direction. The typed decode helpers all go through
 * decodeValueOfClasses: each supplies an allow-list, then unwraps the one kind it wants. Their
 * empty result may mean a missing entry, a null or a failure, and only error() tells a failure
 * from the rest. That error is shared by all calls on the coder and keeps the first failure.
 */
#include "platform/foundation/PFCoder.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFormat.h"

namespace {
// `decoding` is the coder's actual direction, so encodeBool on a decoding coder is reported as
// unavailable while "decoding". Being noreturn is what lets the non-void methods below end without
// a return statement.
[[noreturn]] void wrongDirection(const char* method, bool decoding) {
  PFFatal(PFFormat("%@ is not available on a coder that is %@", method, decoding ? "decoding" : "encoding"));
}

const PFAllowedClasses& single(const char* name) {
  // One list per plain class, made once; the typed helpers use them on every field.
  static const PFAllowedClasses string{PFStringClassName}, number{PFNumberClassName}, data{PFDataClassName},
      date{PFDateClassName}, uuid{PFUUIDClassName}, url{PFURLClassName};
  // The view makes the comparisons go by text rather than by pointer. A name without a branch
  // falls through to the URL list, so a helper for another class needs its own list and test here.
  std::string_view n(name);
  if (n == PFStringClassName) return string;
  if (n == PFNumberClassName) return number;
  if (n == PFDataClassName) return data;
  if (n == PFDateClassName) return date;
  if (n == PFUUIDClassName) return uuid;
  return url;
}

// Works on a copy, so the caller's list stays as it was. Members are checked against the same list
// as the outer value, so adding PFArray for an array of strings admits arrays nested inside it
// too.
PFAllowedClasses withCollection(const PFAllowedClasses& members, const char* collection) {
  PFAllowedClasses allowed = members;
  allowed.emplace_back(collection);
  return allowed;
}
}  // namespace

const PFAllowedClasses& PFPlainValueClasses() {
  static const PFAllowedClasses classes{PFStringClassName, PFNumberClassName, PFDataClassName,
                                        PFDateClassName,   PFUUIDClassName,   PFURLClassName,
                                        PFArrayClassName,  PFSetClassName,    PFDictionaryClassName};
  return classes;
}

const PFAllowedClasses& PFPlainValueAndErrorClasses() {
  // The copy is extended inside the initialiser, which runs once even when several threads arrive
  // together, so callers only ever see the finished list.
  static const PFAllowedClasses classes = [] {
    PFAllowedClasses c = PFPlainValueClasses();
    c.emplace_back("PFError");
    return c;
  }();
  return classes;
}

void PFCoder::encodeValue(const PFValue&, std::string_view) { wrongDirection("encodeValue", isDecoding()); }
void PFCoder::encodeBool(bool, std::string_view) { wrongDirection("encodeBool", isDecoding()); }
void PFCoder::encodeInt64(std::int64_t, std::string_view) { wrongDirection("encodeInt64", isDecoding()); }
void PFCoder::encodeDouble(double, std::string_view) { wrongDirection("encodeDouble", isDecoding()); }

// A null pointer becomes a null value and still goes through encodeValue, so the key is written
// rather than skipped.
void PFCoder::encodeObject(const std::shared_ptr<const PFObject>& object, std::string_view key) {
  // Encoding never changes the object; the value slot just holds non-const objects.
  encodeValue(object ? PFValue(std::const_pointer_cast<PFObject>(object)) : PFValue(), key);
}

bool PFCoder::containsValueForKey(std::string_view) const { wrongDirection("containsValueForKey", isDecoding()); }
PFValue PFCoder::decodeValueOfClasses(const PFAllowedClasses&, std::string_view, Disallowed) {
  wrongDirection("decodeValueOfClasses", isDecoding());
}
bool PFCoder::decodeBoolForKey(std::string_view) { wrongDirection("decodeBoolForKey", isDecoding()); }
std::int64_t PFCoder::decodeInt64ForKey(std::string_view) { wrongDirection("decodeInt64ForKey", isDecoding()); }
double PFCoder::decodeDoubleForKey(std::string_view) { wrongDirection("decodeDoubleForKey", isDecoding()); }

std::shared_ptr<PFObject> PFCoder::decodeObjectOfClass(const std::string& className, std::string_view key) {
  return decodeObjectOfClasses(PFAllowedClasses{className}, key);
}

std::shared_ptr<PFObject> PFCoder::decodeObjectOfClasses(const PFAllowedClasses& allowed, std::string_view key) {
  PFValue value = decodeValueOfClasses(allowed, key);
  // Null passes without a new error: the entry is missing or null, or its failure has already been
  // recorded.
  if (value.isNull()) return nullptr;
  if (const auto* object = value.objectValue()) return *object;
  // Only plain value classes were admitted; the caller asked for an object.
  failWrongClass(key, "a plain value");
  return nullptr;
}

std::optional<std::string> PFCoder::decodeStringForKey(std::string_view key) {
  PFValue v = decodeValueOfClasses(single(PFStringClassName), key);
  // The list admits only strings, so refusing another class is left to decodeValueOfClasses and no
  // error is added here. The text can be moved out because `v` is a local value.
  if (auto* s = v.stringValue()) return std::move(*s);
  return std::nullopt;
}

std::optional<PFData> PFCoder::decodeDataForKey(std::string_view key) {
  PFValue v = decodeValueOfClasses(single(PFDataClassName), key);
  if (auto* d = v.dataValue()) return *d;
  return std::nullopt;
}

std::optional<PFDate> PFCoder::decodeDateForKey(std::string_view key) {
  return decodeValueOfClasses(single(PFDateClassName), key).dateValue();
}

std::optional<PFUUID> PFCoder::decodeUUIDForKey(std::string_view key) {
  return decodeValueOfClasses(single(PFUUIDClassName), key).uuidValue();
}

std::optional<PFURL> PFCoder::decodeURLForKey(std::string_view key) {
  PFValue v = decodeValueOfClasses(single(PFURLClassName), key);
  if (auto* u = v.urlValue()) return *u;
  return std::nullopt;
}

// The value is returned whole, so the caller can still tell an integer, a real and a boolean
// apart.
PFValue PFCoder::decodeNumberForKey(std::string_view key) {
  return decodeValueOfClasses(single(PFNumberClassName), key);
}

std::optional<PFValue::Array> PFCoder::decodeArrayOfClasses(const PFAllowedClasses& memberClasses,
                                                            std::string_view key) {
  PFValue v = decodeValueOfClasses(withCollection(memberClasses, PFArrayClassName), key);
  if (auto* a = v.arrayValue()) return std::move(*a);
  // The allow-list alone can't ensure an array. With PFString as the member class, a lone string
  // under the key is admitted as well, finds no array here and is recorded as a wrong class.
  if (!v.isNull()) failWrongClass(key, "not an array");
  return std::nullopt;
}

std::optional<PFValue::Set> PFCoder::decodeSetOfClasses(const PFAllowedClasses& memberClasses, std::string_view key) {
  PFValue v = decodeValueOfClasses(withCollection(memberClasses, PFSetClassName), key);
  if (auto* s = v.setValue()) return *s;
  // The same check matters when the member classes include PFArray: an array under the key passes
  // the list but is no set.
  if (!v.isNull()) failWrongClass(key, "not a set");
  return std::nullopt;
}

std::optional<PFValue::Dictionary> PFCoder::decodeDictionaryOfClasses(const PFAllowedClasses& memberClasses,
                                                                      std::string_view key) {
  PFValue v = decodeValueOfClasses(withCollection(memberClasses, PFDictionaryClassName), key);
  if (auto* d = v.dictionaryValue()) return std::move(*d);
  // Only a non-null value is reported, so an optional dictionary that was never written gives
  // nullopt and leaves the coder usable.
  if (!v.isNull()) failWrongClass(key, "not a dictionary");
  return std::nullopt;
}

// Later errors are dropped, so the one reported is the cause and not a consequence of decoding on
// after it. A null error is ignored and doesn't mark the coder as failed.
void PFCoder::failWithError(PFErrorRef error) {
  if (!error_ && error) error_ = std::move(error);
}

// `className` goes into the message as it stands, which is why callers may also pass a phrase such
// as "not an array". After an earlier failure the call changes nothing, since failWithError keeps
// the first.
void PFCoder::failWrongClass(std::string_view key, const std::string& className) {
  failWithError(PFError::errorWithDomain(
      PFCocoaErrorDomain, PFCoderReadCorruptError,
      {{PFLocalizedDescriptionKey,
        PFFormat("The value for key \u201c%@\u201d has the wrong class (%@).", std::string(key), className)}}));
}
