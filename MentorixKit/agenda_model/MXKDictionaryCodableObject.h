#pragma once
// The base of the agenda model's dictionary-coded values. An object keeps the
// dictionary it was read from (`cachedDictionary`), so keys this version does
// not know are written back unchanged; a class lays its own keys over that
// dictionary when it writes, so its own keys always reflect its fields.
// Copies carry the retained dictionary along (mergeDictionaryWithDictionaryFromObject);
// secure coding never carries it.
//
// Also here: the small readers every class uses on a dictionary (a value of
// the wrong type counts as missing, nothing is converted) and the shared
// description format "<Class: name=value, ...>".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "MentorixKit/agenda_model/MXKDictionaryCodable.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKDictionaryCodableObject : public PFObject, public MXKDictionaryCodable {
 public:
  MXKDictionaryCodableObject() = default;
  // The base never refuses: it keeps a copy of the whole dictionary.
  explicit MXKDictionaryCodableObject(PFValue::Dictionary dictionary) : cachedDictionary_(std::move(dictionary)) {}

  const PFValue::Dictionary& cachedDictionary() const { return cachedDictionary_; }
  void setCachedDictionary(PFValue::Dictionary dictionary) { cachedDictionary_ = std::move(dictionary); }
  // Adds every entry of the other object's retained dictionary; on an equal
  // key the other's value wins.
  void mergeDictionaryWithDictionaryFromObject(const MXKDictionaryCodableObject& other);

  PFValue::Dictionary dictionaryValue() const override { return cachedDictionary_; }

  // Exactly the same class and equal retained dictionaries.
  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;

 protected:
  // The kind test of the model's equality: the other object is of the
  // receiver's class or a subclass of it, or the other way round.
  bool isKindEitherDirection(const PFObject& other) const;

 private:
  PFValue::Dictionary cachedDictionary_;
};

// Readers of one key. Nothing (or null) when the key is missing or holds a
// value of another type.
const std::string* MXKDictionaryString(const PFValue::Dictionary& dictionary, const char* key);
const PFData* MXKDictionaryData(const PFValue::Dictionary& dictionary, const char* key);
const PFValue::Dictionary* MXKDictionaryDictionary(const PFValue::Dictionary& dictionary, const char* key);
const PFValue::Array* MXKDictionaryArray(const PFValue::Dictionary& dictionary, const char* key);
// An array whose members are all strings.
std::optional<std::vector<std::string>> MXKDictionaryStringArray(const PFValue::Dictionary& dictionary,
                                                                 const char* key);
// A number (integer, real or boolean): property lists and archives carry
// flags and counts alike as numbers.
bool MXKDictionaryHasNumber(const PFValue::Dictionary& dictionary, const char* key);
// A number's value as an unsigned integer: fractions are cut, a negative or
// non-finite number reads as the largest value (so an action kind of such a
// number is one this version does not know).
std::optional<std::uint64_t> MXKDictionaryUnsigned(const PFValue::Dictionary& dictionary, const char* key);
std::optional<std::int64_t> MXKDictionarySigned(const PFValue::Dictionary& dictionary, const char* key);
std::optional<bool> MXKDictionaryBool(const PFValue::Dictionary& dictionary, const char* key);
// The same rules for a number already taken out.
std::optional<std::uint64_t> MXKNumberUnsigned(const PFValue& number);
std::optional<std::int64_t> MXKNumberSigned(const PFValue& number);
std::optional<bool> MXKNumberBool(const PFValue& number);

// "<Class: a=1, b=2>".
std::string MXKModelDescription(const std::string& className,
                                const std::vector<std::pair<std::string, std::string>>& properties);
// The description of an optional object, "(null)" when absent.
std::string MXKModelDescriptionOf(const PFObject* object);

// Hash helpers: a property absent adds nothing.
std::size_t MXKHashString(const std::string& text);
inline std::size_t MXKHashObject(const PFObject* object) { return object ? object->hash() : 0; }
