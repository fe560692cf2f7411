/*
 * Reads small JSON documents through LVMJSONReader and checks both outcomes of a typed read: a
 * value of the class asked for, or an error that names the dotted path, the expected class and the
 * actual one. Text goes through parse into a PFValue, a reader wraps it, and sub-readers step down
 * by key or index, lengthening the path as they go. Failures are compared by expectTypeError, so
 * the successful walk, the table of bad reads and the root checks agree on what an error holds.
 */
#include <gtest/gtest.h>

#include "LessonaryViewModelKit/catalog_inbox/json/LVMJSONReader.h"
#include "MentorixKit/core/errors/MXKError.h"
#include "platform/foundation/PFJSON.h"

namespace {

// Fragments are allowed because one row's whole document is a bare string, "text". Text that fails
// to parse is reported with the text itself, and an empty PFValue is returned so the test can go
// on to its other checks.
PFValue parse(std::string_view text) {
  PFErrorRef error;
  auto value = PFJSON::parse(text, PFJSONReadingFragmentsAllowed, &error);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(PFValue());
}

// The ASSERT on the error leaves only this helper when it fails, which keeps the lines below from
// dereferencing an empty error; the calling test continues.
void expectTypeError(const PFErrorRef& error, const std::string& path, const std::string& expected,
                     const std::string& actual) {
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain(), MXKErrorDomain);
  EXPECT_EQ(error->code(), MXKErrorCodeUnexpectedClass);
  EXPECT_EQ(*error->userInfo().at(MXKIdentifierErrorKey).stringValue(), path);
  EXPECT_EQ(*error->userInfo().at(MXKExpectedClassErrorKey).stringValue(), expected);
  EXPECT_EQ(*error->userInfo().at(MXKActualClassErrorKey).stringValue(), actual);
}

}  // namespace

TEST(LVMJSONReaderTest, NestedMembersAndElementsCarryTheirDottedPath) {
  auto reader = LVMJSONReader::readerForDictionary(
      parse(R"({"results": [{}, {}, {}, {"kind": "software", "trackId": 7}]})"), nullptr);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->path(), "__root__");
  PFErrorRef error;
  auto results = reader->subReaderForKeyOfClass("results", LVMJSONClass::Array, &error);
  ASSERT_TRUE(results);
  auto fourth = results->subReaderForIndexOfClass(3, LVMJSONClass::Dictionary, &error);
  ASSERT_TRUE(fourth);
  auto kind = fourth->subReaderForKeyOfClass("kind", LVMJSONClass::String, &error);
  ASSERT_TRUE(kind);
  // The path joins the root name, each key and each index with dots, so key results, index 3 and
  // key kind give __root__.results.3.kind.
  EXPECT_EQ(kind->path(), "__root__.results.3.kind");
  EXPECT_EQ(*kind->JSONObject()->stringValue(), "software");
  EXPECT_EQ(fourth->objectForJSONKeyOfClass("trackId", LVMJSONClass::Number, nullptr)->integerValue(), 7);
  EXPECT_EQ(results->objectAtIndexOfClass(0, LVMJSONClass::Dictionary, nullptr)->count(), 0u);
}

// Each row: the document, the request, and the error's path, expected and
// actual classes.
TEST(LVMJSONReaderTest, WrongOrMissingValuesNameTheirPathAndClasses) {
  struct Row {
    const char* json;
    std::function<bool(const LVMJSONReader&, PFErrorRef*)> read;
    const char* path;
    const char* expected;
    const char* actual;
  };
  const std::vector<Row> rows = {
      {R"({"a": 1})", [](auto& r, auto* e) { return r.subReaderForKeyOfClass("b", LVMJSONClass::String, e) != nullptr; },
       "__root__.b", "String", "nil"},
      {R"({"a": 1})", [](auto& r, auto* e) { return r.objectForJSONKeyOfClass("a", LVMJSONClass::String, e) != nullptr; },
       "__root__.a", "String", "Number"},
      {R"({"a": true})", [](auto& r, auto* e) { return r.objectForJSONKeyOfClass("a", LVMJSONClass::Number, e) != nullptr; },
       "__root__.a", "Number", "Bool"},
      {R"({"a": null})", [](auto& r, auto* e) { return r.objectForJSONKeyOfClass("a", LVMJSONClass::Array, e) != nullptr; },
       "__root__.a", "Array", "Null"},
      {R"([1, 2])", [](auto& r, auto* e) { return r.subReaderForKeyOfClass("a", LVMJSONClass::Number, e) != nullptr; },
       "__root__", "Dictionary", "Array"},
      {R"({"a": 1})", [](auto& r, auto* e) { return r.objectAtIndexOfClass(0, LVMJSONClass::Number, e) != nullptr; },
       "__root__", "Array", "Dictionary"},
      // An index past the end is a missing element, never a read past the array.
      {R"([1, 2])", [](auto& r, auto* e) { return r.objectAtIndexOfClass(2, LVMJSONClass::Number, e) != nullptr; },
       "__root__.2", "Number", "nil"},
      {R"("text")", [](auto& r, auto* e) { return r.dictionaryRootWithError(e) != nullptr; }, "__root__", "Dictionary",
       "String"},
  };
  // Each row gets a fresh reader and a fresh error, so a row can't pass on what an earlier one
  // left behind. The trace adds the row's JSON to failures reported inside expectTypeError.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    LVMJSONReader reader(parse(row.json));
    PFErrorRef error;
    EXPECT_FALSE(row.read(reader, &error));
    expectTypeError(error, row.path, row.expected, row.actual);
    EXPECT_FALSE(row.read(reader, nullptr));  // the error may be left out
  }
}

TEST(LVMJSONReaderTest, RootReadersRefuseTheOtherKind) {
  // One error variable serves the three failing calls. The expected and actual classes swap
  // between the first two, so a call that left the old error in place would fail the comparison.
  PFErrorRef error;
  EXPECT_FALSE(LVMJSONReader::readerForDictionary(parse("[]"), &error));
  expectTypeError(error, "__root__", "Dictionary", "Array");
  EXPECT_FALSE(LVMJSONReader::readerForArray(parse("{}"), &error));
  expectTypeError(error, "__root__", "Array", "Dictionary");
  // A reader with no value at all reports nil as the actual class, and its path starts from the
  // name it was given, x, in place of __root__.
  LVMJSONReader nothing(std::shared_ptr<const PFValue>(), "x");
  EXPECT_FALSE(nothing.arrayRootWithError(&error));
  expectTypeError(error, "x", "Array", "nil");
  EXPECT_EQ(nothing.subpathWithComponent("y"), "x.y");
}
