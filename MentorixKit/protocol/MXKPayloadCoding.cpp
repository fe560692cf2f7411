/*
 * Moves single payload fields in and out of a PFCoder. Each encoder wraps its value in a PFValue
 * and passes an absent optional on as a null value, while each decoder asks the coder for a value
 * and checks what it got. The plain and unsigned integer readers both end in decodeOptionalInt64.
 * A decoder that finds bad content puts an error on the coder and still returns a fallback
 * (nothing, 0 or false), so callers must look at the coder's error to tell a bad field from an
 * absent one.
 */
#include "MentorixKit/protocol/MXKPayloadCoding.h"

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFFormat.h"

namespace MXKPayloadCoding {

// `what` finishes the sentence "The value for key … holds …", so it has to be a noun phrase such
// as "an array member that is not a URL". This only puts the error on the coder; the calling
// decoder still has to return by itself.
void failMalformed(PFCoder& coder, std::string_view key, std::string_view what) {
  coder.failWithError(PFError::errorWithDomain(
      PFCocoaErrorDomain, PFCoderReadCorruptError,
      {{PFLocalizedDescriptionKey,
        PFFormat("The value for key \u201c%@\u201d holds %@.", std::string(key), std::string(what))}}));
}

namespace {
// The number object under `key`, or null; anything but a number fails.
PFValue number(PFCoder& coder, std::string_view key) { return coder.decodeNumberForKey(key); }
}  // namespace

void encodeBool(PFCoder& coder, bool value, std::string_view key) { coder.encodeValue(PFValue(value), key); }

bool decodeBool(PFCoder& coder, std::string_view key) {
  const PFValue value = number(coder, key);
  if (auto b = value.boolValue()) return *b;
  // A number object's boolean value: any number other than zero.
  if (auto r = value.realValue()) return *r != 0.0;
  // Neither a boolean nor a real could be had; no further error is added here.
  return false;
}

void encodeInt64(PFCoder& coder, std::int64_t value, std::string_view key) { coder.encodeValue(PFValue(value), key); }

// An absent number and a malformed one both come back as 0. Use decodeOptionalInt64 where absence
// must differ from a stored 0.
std::int64_t decodeInt64(PFCoder& coder, std::string_view key) {
  return decodeOptionalInt64(coder, key).value_or(0);
}

// The 64 bits are kept and only their sign reading changes: 18446744073709551615 is written as -1,
// and the cast in decodeUInt64 turns -1 back into it. The two casts must stay a pair.
void encodeUInt64(PFCoder& coder, std::uint64_t value, std::string_view key) {
  encodeInt64(coder, static_cast<std::int64_t>(value), key);
}

std::uint64_t decodeUInt64(PFCoder& coder, std::string_view key) {
  return static_cast<std::uint64_t>(decodeInt64(coder, key));
}

void encodeOptionalInt64(PFCoder& coder, const std::optional<std::int64_t>& value, std::string_view key) {
  coder.encodeValue(value ? PFValue(*value) : PFValue(), key);
}

std::optional<std::int64_t> decodeOptionalInt64(PFCoder& coder, std::string_view key) {
  const PFValue value = number(coder, key);
  // This test must precede the failure below, or a merely absent number would be reported as
  // malformed.
  if (value.isNull()) return std::nullopt;
  if (auto i = value.integerValue()) return *i;
  // A stored boolean is accepted as 1 or 0.
  if (auto b = value.boolValue()) return *b ? 1 : 0;
  failMalformed(coder, key, "a number that is not an integer");
  return std::nullopt;
}

void encodeString(PFCoder& coder, const std::optional<std::string>& value, std::string_view key) {
  coder.encodeValue(value ? PFValue(*value) : PFValue(), key);
}

void encodeUUID(PFCoder& coder, const std::optional<PFUUID>& value, std::string_view key) {
  coder.encodeValue(value ? PFValue(*value) : PFValue(), key);
}

void encodeURL(PFCoder& coder, const std::optional<PFURL>& value, std::string_view key) {
  coder.encodeValue(value ? PFValue(*value) : PFValue(), key);
}

// Absent and empty stay apart: no list becomes a null value, an empty list an empty array.
void encodeStringArray(PFCoder& coder, const std::optional<std::vector<std::string>>& value, std::string_view key) {
  if (!value) return coder.encodeValue(PFValue(), key);
  coder.encodeValue(PFValue(PFValue::Array(value->begin(), value->end())), key);
}

std::optional<std::vector<std::string>> decodeStringArray(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({PFStringClassName}, key);
  // The coder's error is tested as well, so an array handed back while an error stands is not
  // used.
  if (!array || coder.error()) return std::nullopt;
  std::vector<std::string> strings;
  strings.reserve(array->size());
  for (const PFValue& member : *array) {
    const std::string* s = member.stringValue();
    if (!s) {
      // One wrong member rejects the whole list; the strings gathered before it are dropped, not
      // returned as a partial result.
      failMalformed(coder, key, "an array member that is not a string");
      return std::nullopt;
    }
    strings.push_back(*s);
  }
  return strings;
}

void encodeURLArray(PFCoder& coder, const std::optional<std::vector<PFURL>>& value, std::string_view key) {
  if (!value) return coder.encodeValue(PFValue(), key);
  coder.encodeValue(PFValue(PFValue::Array(value->begin(), value->end())), key);
}

// Works like decodeStringArray: either every member is a URL or the result is nothing, with the
// error on the coder.
std::optional<std::vector<PFURL>> decodeURLArray(PFCoder& coder, std::string_view key) {
  auto array = coder.decodeArrayOfClasses({PFURLClassName}, key);
  if (!array || coder.error()) return std::nullopt;
  std::vector<PFURL> urls;
  urls.reserve(array->size());
  for (const PFValue& member : *array) {
    const PFURL* url = member.urlValue();
    if (!url) {
      failMalformed(coder, key, "an array member that is not a URL");
      return std::nullopt;
    }
    urls.push_back(*url);
  }
  return urls;
}

void encodeUUIDSet(PFCoder& coder, const std::optional<std::set<PFUUID>>& value, std::string_view key) {
  if (!value) return coder.encodeValue(PFValue(), key);
  coder.encodeValue(PFValue::makeSet(std::vector<PFValue>(value->begin(), value->end())), key);
}

std::optional<std::set<PFUUID>> decodeUUIDSet(PFCoder& coder, std::string_view key) {
  auto set = coder.decodeSetOfClasses({PFUUIDClassName}, key);
  if (!set || coder.error()) return std::nullopt;
  std::set<PFUUID> uuids;
  for (const PFValue& member : set->members) {
    auto uuid = member.uuidValue();
    if (!uuid) {
      failMalformed(coder, key, "a set member that is not a UUID");
      return std::nullopt;
    }
    // Inserting a UUID that is already there changes nothing, so repeated members are merged
    // without an error.
    uuids.insert(*uuid);
  }
  return uuids;
}

}  // namespace MXKPayloadCoding
