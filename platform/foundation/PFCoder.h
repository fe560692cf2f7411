#pragma once
// Keyed coding of an object's fields. A codable class writes its fields in
// encodeWithCoder(PFCoder&) and reads them back in a constructor taking
// PFCoder&. The same class serves both directions: PFKeyedArchiver hands out
// an encoding coder, PFKeyedUnarchiver a decoding one; asking an encoding
// coder to decode (or the reverse) is a programming error.
//
// Two kinds of entries exist and never mix:
// - object entries (encodeValue/encodeObject): strings, numbers, data, dates,
//   UUIDs, URLs, collections and codable objects, read back only through an
//   allow-list of class names;
// - native entries (encodeBool/encodeInt64/encodeInteger/encodeDouble).
// A number written as an object is not a native entry and the other way round;
// reading one as the other records an error on the coder.
//
// Decoding never throws and never trusts the data: a failure is recorded on
// the coder (error()), after which every decode answers null or the default.
// A decoding constructor checks error() where it must stop early.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

// Class names by which allow-lists admit the plain values. A number object
// holds an integer, a real or a boolean.
inline constexpr const char* PFStringClassName = "PFString";
inline constexpr const char* PFNumberClassName = "PFNumber";
inline constexpr const char* PFDataClassName = "PFData";
inline constexpr const char* PFDateClassName = "PFDate";
inline constexpr const char* PFUUIDClassName = "PFUUID";
inline constexpr const char* PFURLClassName = "PFURL";
inline constexpr const char* PFArrayClassName = "PFArray";
inline constexpr const char* PFSetClassName = "PFSet";
inline constexpr const char* PFDictionaryClassName = "PFDictionary";

// An allow-list: a class name admits that class and, for registered classes,
// its subclasses as the local class registry knows them.
using PFAllowedClasses = std::vector<std::string>;

// All plain value classes (string, number, data, date, UUID, URL, array, set,
// dictionary).
const PFAllowedClasses& PFPlainValueClasses();
// The plain value classes and errors: what a user-info dictionary may hold.
const PFAllowedClasses& PFPlainValueAndErrorClasses();

// Codes in PFCocoaErrorDomain for coding failures.
inline constexpr long PFCoderReadCorruptError = 4864;
inline constexpr long PFCoderValueNotFoundError = 4865;
inline constexpr long PFCoderInvalidValueError = 4866;

class PFCoder {
 public:
  virtual ~PFCoder() = default;
  PFCoder(const PFCoder&) = delete;
  PFCoder& operator=(const PFCoder&) = delete;

  virtual bool isDecoding() const = 0;

  // --- Encoding ---
  // An object entry. Null is written as an explicit null; an object in the
  // value must support secure coding and be registered.
  virtual void encodeValue(const PFValue& value, std::string_view key);
  void encodeObject(const std::shared_ptr<const PFObject>& object, std::string_view key);
  // Native entries.
  virtual void encodeBool(bool value, std::string_view key);
  virtual void encodeInt64(std::int64_t value, std::string_view key);
  void encodeInteger(long value, std::string_view key) { encodeInt64(value, key); }
  virtual void encodeDouble(double value, std::string_view key);

  // --- Decoding ---
  virtual bool containsValueForKey(std::string_view key) const;

  // What happens to a member of a collection whose class the allow-list
  // doesn't admit: the whole decode fails, or the member is left out (for
  // values such as an error's user info, which may hold anything).
  enum class Disallowed { Fail, Drop };

  // The object entry under `key`, checked against `allowed` (collections
  // check their members with the same list). Null when missing, null or failed.
  virtual PFValue decodeValueOfClasses(const PFAllowedClasses& allowed, std::string_view key,
                                       Disallowed disallowed = Disallowed::Fail);

  std::shared_ptr<PFObject> decodeObjectOfClass(const std::string& className, std::string_view key);
  std::shared_ptr<PFObject> decodeObjectOfClasses(const PFAllowedClasses& allowed, std::string_view key);
  // The object of class T (or a subclass) under `key`.
  template <class T>
  std::shared_ptr<T> decodeObjectOfClass(std::string_view key) {
    auto object = decodeObjectOfClass(PFDemangledNameOf<T>(), key);
    auto typed = std::dynamic_pointer_cast<T>(object);
    if (object && !typed) failWrongClass(key, object->className());
    return typed;
  }

  std::optional<std::string> decodeStringForKey(std::string_view key);
  std::optional<PFData> decodeDataForKey(std::string_view key);
  std::optional<PFDate> decodeDateForKey(std::string_view key);
  std::optional<PFUUID> decodeUUIDForKey(std::string_view key);
  std::optional<PFURL> decodeURLForKey(std::string_view key);
  // A number object (integer, real or boolean), or null.
  PFValue decodeNumberForKey(std::string_view key);
  // Collections whose members are of `memberClasses`.
  std::optional<PFValue::Array> decodeArrayOfClasses(const PFAllowedClasses& memberClasses, std::string_view key);
  std::optional<PFValue::Set> decodeSetOfClasses(const PFAllowedClasses& memberClasses, std::string_view key);
  std::optional<PFValue::Dictionary> decodeDictionaryOfClasses(const PFAllowedClasses& memberClasses,
                                                               std::string_view key);

  // Native entries; a missing entry reads as false, 0 or 0.0.
  virtual bool decodeBoolForKey(std::string_view key);
  virtual std::int64_t decodeInt64ForKey(std::string_view key);
  long decodeIntegerForKey(std::string_view key) { return static_cast<long>(decodeInt64ForKey(key)); }
  virtual double decodeDoubleForKey(std::string_view key);

  // Records a failure; the first one is kept. Further decodes answer null or
  // defaults and the archive as a whole fails with this error.
  void failWithError(PFErrorRef error);
  const PFErrorRef& error() const { return error_; }

 protected:
  PFCoder() = default;
  void failWrongClass(std::string_view key, const std::string& className);

 private:
  PFErrorRef error_;
};
