// Outside JSON read through the typed reader: every member and element is
// visited with each kind asked for, as a lookup answer would be read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LessonaryViewModelKit/catalog_inbox/json/LVMJSONReader.h"
#include "platform/foundation/PFJSON.h"

namespace {
// Asks for each child as all four kinds and descends into every reader that comes back, so
// mismatched kinds are exercised too. Depths 0 to 8 are visited, which bounds the recursion on
// deeply nested input.
void walk(const LVMJSONReader& reader, int depth) {
  if (depth > 8) return;
  constexpr LVMJSONClass kinds[] = {LVMJSONClass::Dictionary, LVMJSONClass::Array, LVMJSONClass::String,
                                    LVMJSONClass::Number};
  if (const auto* dictionary = reader.JSONObject() ? reader.JSONObject()->dictionaryValue() : nullptr) {
    for (const auto& [key, value] : *dictionary) {
      for (auto kind : kinds) {
        PFErrorRef error;
        if (auto sub = reader.subReaderForKeyOfClass(key, kind, &error)) walk(*sub, depth + 1);
      }
    }
    (void)reader.subReaderForKeyOfClass("absent", LVMJSONClass::String, nullptr);
  }
  if (const auto* array = reader.JSONObject() ? reader.JSONObject()->arrayValue() : nullptr) {
    // The bound includes size() to ask for one index past the end: an array of 3 is asked for 0 to
    // 3. The cap of 64 means arrays of 64 or more never get that extra request.
    for (std::size_t i = 0; i <= array->size() && i < 64; ++i) {
      for (auto kind : kinds) {
        PFErrorRef error;
        if (auto sub = reader.subReaderForIndexOfClass(i, kind, &error)) walk(*sub, depth + 1);
      }
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fragments let a bare number or string through as the top value.
  auto value = PFJSON::parse(std::string_view(reinterpret_cast<const char*>(data), size), PFJSONReadingFragmentsAllowed,
                             nullptr);
  if (!value) return 0;
  LVMJSONReader reader(std::move(*value));
  walk(reader, 0);
  return 0;
}
