#pragma once
// One value of a parsed JSON document that hands out its members and
// elements only when they have the expected kind; otherwise error 41 of
// MXKErrorDomain names the dotted path of the offending value from the
// document's root ("__root__.results.3.kind"). The document is shared by
// the readers made from it, never copied.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFValue.h"

// The kinds of parsed JSON values a reader checks for. Booleans are their
// own kind, not numbers: a JSON true is no store identifier.
enum class LVMJSONClass { Dictionary, Array, String, Number };

class LVMJSONReader {
 public:
  static constexpr const char* kRootPath = "__root__";

  // A reader on the whole document, or nothing with the type error (path
  // "__root__") when it is not of the kind.
  static std::unique_ptr<LVMJSONReader> readerForDictionary(PFValue value, PFErrorRef* error);
  static std::unique_ptr<LVMJSONReader> readerForArray(PFValue value, PFErrorRef* error);

  // `object` may be empty: a reader on nothing.
  explicit LVMJSONReader(std::shared_ptr<const PFValue> object, std::string path = kRootPath);
  explicit LVMJSONReader(PFValue object, std::string path = kRootPath);

  // The wrapped value; null when there is none.
  const PFValue* JSONObject() const { return value_; }
  const std::string& path() const { return path_; }

  const PFValue* rootOfClass(LVMJSONClass expected, PFErrorRef* error) const;
  const PFValue::Dictionary* dictionaryRootWithError(PFErrorRef* error) const;
  const PFValue::Array* arrayRootWithError(PFErrorRef* error) const;

  // A reader on the member or element when it is of the kind. An index past
  // the end is a missing element (error 41 with "ActualClass" "nil").
  std::unique_ptr<LVMJSONReader> subReaderForKeyOfClass(std::string_view key, LVMJSONClass expected,
                                                        PFErrorRef* error) const;
  std::unique_ptr<LVMJSONReader> subReaderForIndexOfClass(std::size_t index, LVMJSONClass expected,
                                                          PFErrorRef* error) const;
  const PFValue* objectForJSONKeyOfClass(std::string_view key, LVMJSONClass expected, PFErrorRef* error) const;
  const PFValue* objectAtIndexOfClass(std::size_t index, LVMJSONClass expected, PFErrorRef* error) const;

  std::string subpathWithComponent(std::string_view component) const;

  // "Dictionary", "Array", "String", "Number"; of a value also "Bool" and
  // "Null", and "nil" for no value.
  static std::string nameOfClass(LVMJSONClass kind);
  static std::string classNameOfValue(const PFValue* value);
  static bool valueIsOfClass(const PFValue* value, LVMJSONClass kind);
  static PFErrorRef typeError(const std::string& path, LVMJSONClass expected, const PFValue* found);

 private:
  LVMJSONReader(std::shared_ptr<const PFValue> document, const PFValue* value, std::string path);
  std::unique_ptr<LVMJSONReader> subReader(const PFValue* value, std::string path, LVMJSONClass expected,
                                           PFErrorRef* error) const;

  std::shared_ptr<const PFValue> document_;
  const PFValue* value_ = nullptr;
  std::string path_;
};
