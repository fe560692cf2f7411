/*
 * Reads JSON text into PFValue trees and writes them back, with nlohmann's library doing the
 * scanning and the printing. For reading, the parser's events drive a Builder, which keeps the
 * open containers on a stack and hands over the finished root. For writing, toJSON first copies
 * the value into a json tree, refusing what JSON can't hold, and the tree is then dumped to text.
 * Both directions share one depth limit, and exceptions from the library end up as PFError results
 * rather than reaching the caller.
 */
#include "platform/foundation/PFJSON.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "platform/foundation/PFFormat.h"

using nlohmann::json;

namespace {
PFErrorRef jsonError(long code, const std::string& description) {
  return PFError::errorWithDomain(PFCocoaErrorDomain, code, {{PFLocalizedDescriptionKey, description}});
}

// Names for the error text of toJSON; the types it can write fall under the default.
const char* typeName(PFValue::Type type) {
  switch (type) {
    case PFValue::Type::Data: return "data";
    case PFValue::Type::Date: return "date";
    case PFValue::Type::UUID: return "UUID";
    case PFValue::Type::URL: return "URL";
    case PFValue::Type::Set: return "set";
    case PFValue::Type::Object: return "object";
    default: return "value";
  }
}

// Builds the PFValue while nlohmann reads, so there is no second tree and the
// nesting is bounded before anything recurses over it.
class Builder final : public nlohmann::json_sax<json> {
 public:
  // Returning false from a handler makes the parser stop, so a refused value ends the whole parse.
  bool null() override { return put(PFValue()); }
  bool boolean(bool v) override { return put(PFValue(v)); }
  bool number_integer(number_integer_t v) override { return put(PFValue(static_cast<std::int64_t>(v))); }
  bool number_unsigned(number_unsigned_t v) override {
    // Integers beyond the signed range become reals, as other readers do.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return put(PFValue(double(v)));
    return put(PFValue(static_cast<std::int64_t>(v)));
  }
  bool number_float(number_float_t v, const string_t&) override {
    if (!std::isfinite(v)) return stop("Number out of range.");
    return put(PFValue(static_cast<double>(v)));
  }
  bool string(string_t& v) override { return put(PFValue(std::move(v))); }
  bool binary(binary_t&) override { return stop("Binary values are not JSON."); }
  bool start_object(std::size_t) override { return open(PFValue(PFValue::Dictionary())); }
  // Remembers the key until its value arrives. The value may be a container with keys of its own,
  // which is why keys_ has a slot per open container.
  bool key(string_t& k) override {
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(PFValue(PFValue::Array())); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return stop(e.what());
  }

  std::optional<PFValue>& result() { return result_; }
  const std::string& message() const { return message_; }

 private:
  // The first message is kept; later ones don't replace it.
  bool stop(std::string message) {
    if (message_.empty()) message_ = std::move(message);
    return false;
  }
  // Stores a finished value in the innermost open container, or as the root if none is open. A
  // repeated key overwrites the earlier value: {"a":1,"a":2} yields 2.
  bool put(PFValue v) {
    if (open_.empty()) {
      result_ = std::move(v);
      return true;
    }
    PFValue& top = open_.back();
    if (auto* a = top.arrayValue()) a->push_back(std::move(v));
    else top.dictionaryValue()->insert_or_assign(keys_.back(), std::move(v));
    return true;
  }
  // An array gets a key slot too, though it never uses it, so that open_ and keys_ stay the same
  // height.
  bool open(PFValue container) {
    if (open_.size() >= PFJSON::kMaximumDepth) return stop("JSON text is nested too deeply.");
    open_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }
  // The container must leave both stacks before put runs, so that put sees the parent and the
  // parent's pending key. In {"a":[1]} the array is stored under "a" only when its bracket closes.
  bool close() {
    PFValue done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return put(std::move(done));
  }

  // Outermost container first; the innermost one, at the back, receives the next value.
  std::vector<PFValue> open_;
  std::vector<std::string> keys_;
  // Stays empty until the outermost value is complete.
  std::optional<PFValue> result_;
  std::string message_;
};

// The JSON form of `value`, or a description of what can't be written.
bool toJSON(const PFValue& value, std::size_t depth, json* out, std::string* why) {
  // depth is the number of containers around value, 0 for the root. On failure out may be partly
  // filled, so callers must discard it.
  switch (value.type()) {
    case PFValue::Type::Null: *out = nullptr; return true;
    case PFValue::Type::Bool: *out = *value.boolValue(); return true;
    case PFValue::Type::Integer: *out = *value.integerValue(); return true;
    case PFValue::Type::Real: {
      const double d = *value.realValue();
      // The library would print such a number as null, silently changing the data.
      if (!std::isfinite(d)) {
        *why = "Invalid number value (infinite or NaN) in JSON write.";
        return false;
      }
      *out = d;
      return true;
    }
    case PFValue::Type::String: *out = *value.stringValue(); return true;
    case PFValue::Type::Array: {
      if (depth >= PFJSON::kMaximumDepth) return *why = "Value nested too deeply for JSON write.", false;
      *out = json::array();
      for (const auto& item : *value.arrayValue()) {
        json j;
        if (!toJSON(item, depth + 1, &j, why)) return false;
        out->push_back(std::move(j));
      }
      return true;
    }
    case PFValue::Type::Dictionary: {
      if (depth >= PFJSON::kMaximumDepth) return *why = "Value nested too deeply for JSON write.", false;
      *out = json::object();
      // The library's object sorts its keys, so the text lists them in that order whatever the
      // order of the dictionary.
      for (const auto& [key, item] : *value.dictionaryValue()) {
        json j;
        if (!toJSON(item, depth + 1, &j, why)) return false;
        (*out)[key] = std::move(j);
      }
      return true;
    }
    default:
      *why = PFFormat("Invalid type in JSON write (%@).", typeName(value.type()));
      return false;
  }
}

bool isContainer(const PFValue& v) { return v.isArray() || v.isDictionary(); }
}  // namespace

std::optional<PFValue> PFJSON::parse(std::string_view text, unsigned options, PFErrorRef* error) {
  try {
    Builder builder;
    // The last argument asks for strict parsing: anything but whitespace after the first value is
    // an error.
    const bool ok = json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    if (!ok || !builder.result()) {
      PFSetError(error, jsonError(PFJSONReadCorruptError,
                                  builder.message().empty() ? "The data isn\u2019t valid JSON." : builder.message()));
      return std::nullopt;
    }
    // A lone value such as 42 has parsed correctly by now, but is accepted only if the caller
    // allows fragments.
    if (!(options & PFJSONReadingFragmentsAllowed) && !isContainer(*builder.result())) {
      PFSetError(error, jsonError(PFJSONReadCorruptError, "JSON text did not start with array or object."));
      return std::nullopt;
    }
    return std::move(builder.result());
  } catch (const std::exception& e) {
    PFSetError(error, jsonError(PFJSONReadCorruptError, e.what()));
    return std::nullopt;
  }
}

// Parses the bytes in place through a view, without copying them to a string first.
std::optional<PFValue> PFJSON::parse(const PFData& data, unsigned options, PFErrorRef* error) {
  return parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), options, error);
}

std::optional<std::string> PFJSON::serialize(const PFValue& value, unsigned options, PFErrorRef* error) {
  // Checked before any conversion, so a bare string or number fails here unless fragments are
  // allowed.
  if (!(options & PFJSONWritingFragmentsAllowed) && !isContainer(value)) {
    PFSetError(error, jsonError(PFJSONWriteInvalidError, "Invalid top-level type in JSON write."));
    return std::nullopt;
  }
  try {
    json j;
    std::string why;
    if (!toJSON(value, 0, &j, &why)) {
      PFSetError(error, jsonError(PFJSONWriteInvalidError, why));
      return std::nullopt;
    }
    // Invalid UTF-8 in a string throws here.
    std::string text = j.dump((options & PFJSONWritingPrettyPrinted) ? 2 : -1, ' ', false);
    // The library leaves slashes as they are, so this option needs no further work.
    if (options & PFJSONWritingWithoutEscapingSlashes) return text;
    // A slash can only appear inside a string, so every one is escaped.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
      // "a/b" becomes "a\/b", which JSON readers take as the same string.
      if (c == '/') escaped += '\\';
      escaped += c;
    }
    return escaped;
  } catch (const std::exception& e) {
    PFSetError(error, jsonError(PFJSONWriteInvalidError, e.what()));
    return std::nullopt;
  }
}

std::optional<PFData> PFJSON::serializeData(const PFValue& value, unsigned options, PFErrorRef* error) {
  auto text = serialize(value, options, error);
  // serialize has already filled in the error.
  if (!text) return std::nullopt;
  return PFDataFromString(*text);
}

// Does a full trial write and throws the text away, so it costs as much as serializing. It
// therefore also catches nested problems, such as a NaN or a date deep inside.
bool PFJSON::isValidJSONObject(const PFValue& value) {
  return isContainer(value) && serialize(value, 0, nullptr).has_value();
}
