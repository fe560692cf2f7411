/*
 * Checks that values written as XML or binary property lists read back equal, and that both reader
 * and writer report what they cannot handle as an error result. Round trips go from a PFValue to
 * bytes and back, while damaged or extreme documents are put together byte by byte with the
 * helpers at the top. Corrupt input is expected under one read error code and values without a
 * property list form under one write error code. Limits on depth, object count and size are passed
 * with the call, and the tests set them to tiny numbers to probe the exact boundary.
 */
#include "platform/foundation/PFPropertyList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFObject.h"

namespace {

// Assembles a binary property list from raw object encodings, so tests can
// craft documents no writer would produce. Object i is objects[i]; refs and
// offsets are one byte wide when `wide` is false, else four.
std::string binaryPlist(const std::vector<std::vector<std::uint8_t>>& objects, std::uint64_t root = 0,
                        bool wide = false) {
  // Offsets count from the start of the document, so the first object sits at offset 8, right
  // after this header.
  std::string out = "bplist00";
  std::vector<std::uint64_t> offsets;
  for (const auto& o : objects) {
    // Must come before the append: the size at this moment is where the object begins.
    offsets.push_back(out.size());
    out.append(o.begin(), o.end());
  }
  const std::uint64_t table = out.size();
  // One width serves both offsets and references, and the caller must encode the references inside
  // its objects to match. With one byte, objects have to start below offset 256, since the cast
  // below cuts off anything higher.
  const int width = wide ? 4 : 1;
  for (auto o : offsets)
    for (int k = width - 1; k >= 0; --k) out.push_back(static_cast<char>(o >> (8 * k)));
  // The last 32 bytes describe the rest: byte 6 holds the offset width, byte 7 the reference
  // width, followed by three 64-bit numbers for the object count, the root's index and the
  // position of the offset table. Nothing is checked here, so a test can pass a root that does not
  // exist.
  std::uint8_t trailer[32] = {};
  trailer[6] = static_cast<std::uint8_t>(width);
  trailer[7] = static_cast<std::uint8_t>(width);
  for (int k = 0; k < 8; ++k) {
    // Most significant byte first: k = 0 shifts by 56. The widening cast comes before the shift,
    // because shifting a 32-bit size_t by that much would be undefined.
    trailer[8 + k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(objects.size()) >> (8 * (7 - k)));
    trailer[16 + k] = static_cast<std::uint8_t>(root >> (8 * (7 - k)));
    trailer[24 + k] = static_cast<std::uint8_t>(table >> (8 * (7 - k)));
  }
  out.append(reinterpret_cast<char*>(trailer), 32);
  return out;
}

// Most significant byte first, as binaryPlist writes its wide offsets: 300 becomes 0, 0, 1, 0x2C.
std::vector<std::uint8_t> wideRef(std::uint32_t r) {
  return {static_cast<std::uint8_t>(r >> 24), static_cast<std::uint8_t>(r >> 16), static_cast<std::uint8_t>(r >> 8),
          static_cast<std::uint8_t>(r)};
}

// n nested one-member arrays around an empty one.
std::string deepBinary(std::uint32_t n) {
  std::vector<std::vector<std::uint8_t>> objects;
  for (std::uint32_t i = 0; i < n; ++i) {
    // 0xA1 is an array with one member, and the reference after it names the next object.
    // References are four bytes wide because the tests go to 100000 levels, far more than one byte
    // can number.
    std::vector<std::uint8_t> o = {0xA1};
    auto r = wideRef(i + 1);
    o.insert(o.end(), r.begin(), r.end());
    objects.push_back(o);
  }
  // The empty array adds a level of its own, so n gives n + 1 levels: n = 2 makes two wrappers and
  // this one.
  objects.push_back({0xA0});
  return binaryPlist(objects, 0, true);
}

// Gives exactly n levels, with the innermost array empty, so n = 1 is a single empty array.
// deepBinary makes one level more for the same argument.
std::string deepXML(std::size_t n) {
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
  for (std::size_t i = 0; i < n; ++i) x += "<array>";
  for (std::size_t i = 0; i < n; ++i) x += "</array>";
  return x + "</plist>";
}

// Mixes scalars, data, dates and containers with their edge values: both ends of the 64-bit range,
// empty text and data, and a date before the reference date. The dates are whole seconds because
// fractions do not survive writing, and the reals are exact in binary, so plain equality works
// after a round trip.
PFValue everyKind() {
  PFData bytes = {0x00, 0x01, 0xFE, 0xFF, 0x7F};
  return PFValue::dictionary({
      {"yes", true},
      {"no", false},
      {"zero", 0},
      {"negative", -5},
      {"max", std::numeric_limits<std::int64_t>::max()},
      {"min", std::numeric_limits<std::int64_t>::min()},
      {"real", 3.25},
      {"negativeReal", -0.5},
      {"empty", ""},
      {"text", "Grüße ✓ <&> \"quoted\""},
      {"data", bytes},
      {"emptyData", PFData{}},
      {"date", PFDate(736257600)},
      {"beforeReference", PFDate(-86401)},
      {"list", PFValue::array({1, "two", PFValue::array({}), PFValue::dictionary({})})},
      {"nested", PFValue::dictionary({{"inner", PFValue::dictionary({{"deep", PFValue::array({true})}})}})},
  });
}

}  // namespace

TEST(PFPropertyListTest, RoundTripsEveryKindInBothFormats) {
  for (auto format : {PFPropertyListFormat::XML, PFPropertyListFormat::Binary}) {
    SCOPED_TRACE(format == PFPropertyListFormat::XML ? "XML" : "binary");
    auto data = PFPropertyList::dataWithPropertyList(everyKind(), format);
    ASSERT_TRUE(data.ok()) << data.error()->verboseDescription();
    // Filled in by the reader, which is not told the format and has to recognize it from the
    // bytes.
    PFPropertyListFormat found{};
    auto back = PFPropertyList::propertyListWithData(data.value(), &found);
    ASSERT_TRUE(back.ok()) << back.error()->verboseDescription();
    EXPECT_EQ(found, format);
    const PFValue original = everyKind();
    for (const auto& [key, expected] : *original.dictionaryValue())
      EXPECT_EQ(back.value()[key], expected) << key << ": " << back.value()[key].description();
    // The loop only looks up keys of the original, so an extra key in the result would show up
    // only in this count.
    EXPECT_EQ(back.value().count(), original.count());
    // Kinds survive exactly: a boolean stays a boolean, an integer an integer.
    EXPECT_TRUE(back.value()["yes"].isBool());
    EXPECT_TRUE(back.value()["zero"].isInteger());
    EXPECT_TRUE(back.value()["real"].isReal());
  }
}

TEST(PFPropertyListTest, DatesKeepWholeSecondsInBothFormats) {
  for (auto format : {PFPropertyListFormat::XML, PFPropertyListFormat::Binary}) {
    // Fractions are dropped downwards, not towards zero: -86400.5 becomes -86401, where truncation
    // would give -86400. The negative pair is there to tell the two apart.
    for (auto [written, read] : {std::pair{736257600.5, 736257600.0}, std::pair{-86400.5, -86401.0}}) {
      auto data = PFPropertyList::dataWithPropertyList(PFDate(written), format);
      ASSERT_TRUE(data.ok());
      EXPECT_EQ(PFPropertyList::propertyListWithData(data.value()).value(), PFValue(PFDate(read))) << written;
    }
  }
}

TEST(PFPropertyListTest, XMLIsWrittenInTheUsualLayout) {
  // The keys are given out of order on purpose: the text checked below lists them sorted, as
  // count, items, name, on, ratio.
  auto data = PFPropertyList::dataWithPropertyList(
      PFValue::dictionary({{"name", "Quillon & Vetch"}, {"count", 3}, {"ratio", 0.5}, {"on", true},
                           {"items", PFValue::array({PFData{1, 2, 3}, PFDate(0)})}}),
      PFPropertyListFormat::XML);
  ASSERT_TRUE(data.ok());
  const std::string text(data.value().begin(), data.value().end());
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", 0), 0u);
  // The document type line between the two is libplist's to choose.
  const std::size_t plist = text.find("<plist");
  ASSERT_NE(plist, std::string::npos);
  // The bytes 1, 2, 3 are AQID in Base64, PFDate(0) is midnight UTC on the first day of 2001, and
  // the ampersand in the name has to come out escaped.
  EXPECT_EQ(text.substr(plist),
            "<plist version=\"1.0\">\n"
            "<dict>\n"
            "\t<key>count</key>\n"
            "\t<integer>3</integer>\n"
            "\t<key>items</key>\n"
            "\t<array>\n"
            "\t\t<data>\n"
            "\t\tAQID\n"
            "\t\t</data>\n"
            "\t\t<date>2001-01-01T00:00:00Z</date>\n"
            "\t</array>\n"
            "\t<key>name</key>\n"
            "\t<string>Quillon &amp; Vetch</string>\n"
            "\t<key>on</key>\n"
            "\t<true/>\n"
            "\t<key>ratio</key>\n"
            "\t<real>0.5</real>\n"
            "</dict>\n"
            "</plist>\n");
}

TEST(PFPropertyListTest, TopLevelScalarsAndXMLTextAreAccepted) {
  // The root need not be a container; a bare string is a complete document.
  auto scalar = PFPropertyList::dataWithPropertyList(PFValue("just a string"), PFPropertyListFormat::Binary);
  ASSERT_TRUE(scalar.ok());
  EXPECT_EQ(PFPropertyList::propertyListWithData(scalar.value()).value(), PFValue("just a string"));

  // Written without a document type line and with an <array> tag inside a comment, which must not
  // be taken for an element.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<plist version=\"1.0\"><dict><key>n</key><integer>1</integer><key>a</key><array/>"
      "<!-- <array> in a comment --><key>s</key><string>a &amp; b</string></dict></plist>\n";
  auto value = PFPropertyList::propertyListWithData(xml);
  ASSERT_TRUE(value.ok()) << value.error()->verboseDescription();
  EXPECT_EQ(value.value(), PFValue::dictionary({{"n", 1}, {"a", PFValue::array({})}, {"s", "a & b"}}));
}

TEST(PFPropertyListTest, CraftedBinaryWithinBoundsIsRead) {
  // Found by fuzzing: offsets that make a string run over other objects.
  const auto bytes = PFBase64Decode(
      "YnBsaXN0MDDXAQgKDA4QEgIJCw0PERNRYaMDBAUQAWUARwByAPwA3wBl0QYHUWteUWIJUWRDAAECWmlkZW50aWZpZXJlYWxuE//////////7UXIiQC"
      "AAAFF0NkEAAAAAAAAACBcZHR8qLS8wMjM1OURGSFFTWEAAAAAAAAAAAAEBAAAAAAAAABQAAAAAAAAAAAAAAAAAAABj");
  ASSERT_TRUE(bytes);
  auto value = PFPropertyList::propertyListWithData(*bytes);
  ASSERT_TRUE(value.ok()) << value.error()->verboseDescription();
  EXPECT_TRUE(value.value()["a"].arrayValue()->at(2)["k"].isString());
  EXPECT_EQ(value.value()["a"].arrayValue()->at(1), PFValue("Grüße"));

  // A 128-bit integer that fits is accepted; shorter forms are unsigned.
  EXPECT_EQ(PFPropertyList::propertyListWithData(
                binaryPlist({{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}))
                .value(),
            PFValue(std::numeric_limits<std::int64_t>::max()));
  // The low four bits of an integer's marker give its size as a power of two: 0x12 means 4 bytes,
  // and 0x14 above means 16. Four bytes of 0xFF therefore read as 4294967295 and not as -1.
  EXPECT_EQ(PFPropertyList::propertyListWithData(binaryPlist({{0x12, 0xFF, 0xFF, 0xFF, 0xFF}})).value(),
            PFValue(4294967295));
}

TEST(PFPropertyListTest, KindsWithoutPlistFormAreMappedOrRefused) {
  const PFUUID uuid = PFUUID::UUID();
  auto data = PFPropertyList::dataWithPropertyList(
      PFValue::dictionary({{"uuid", uuid}, {"set", PFValue::makeSet({1, 2})}}), PFPropertyListFormat::Binary);
  ASSERT_TRUE(data.ok());
  // The mapping goes one way: the UUID comes back as its string and the set as an array, so
  // neither regains its original kind.
  EXPECT_EQ(PFPropertyList::propertyListWithData(data.value()).value(),
            PFValue::dictionary({{"uuid", uuid.UUIDString()}, {"set", PFValue::array({1, 2})}}));

  // A value nested deeper is enough to refuse the whole document, as the null inside an array
  // shows; it is not silently left out. The explicit lengths keep the NUL characters, which would
  // otherwise end the text early. In "\xc3(" the first byte announces a two-byte character, but
  // the second cannot continue one.
  const std::vector<std::pair<const char*, PFValue>> refused = {
      {"null", PFValue()},
      {"null inside an array", PFValue::array({1, PFValue()})},
      {"object", PFValue(std::make_shared<PFObject>())},
      {"date past the encodable range", PFDate::distantFuture()},
      {"NUL in a string", PFValue(std::string("a\0b", 3))},
      {"NUL in a key", PFValue(PFValue::Dictionary{{std::string("k\0", 2), 1}})},
      {"string that is not UTF-8", PFValue("E6\xff\xff")},
      {"key that is not UTF-8", PFValue(PFValue::Dictionary{{"\xc3(", 1}})},
  };
  for (const auto& [name, value] : refused) {
    // Both formats must refuse the same values with the same code, so that whether a value can be
    // written does not depend on the format chosen.
    for (auto format : {PFPropertyListFormat::XML, PFPropertyListFormat::Binary}) {
      auto result = PFPropertyList::dataWithPropertyList(value, format);
      ASSERT_FALSE(result.ok()) << name;
      EXPECT_TRUE(result.error()->isErrorWithDomainCode(PFCocoaErrorDomain, PFPropertyListWriteInvalidError)) << name;
    }
  }
}

TEST(PFPropertyListTest, MalformedInputIsAnErrorNeverACrash) {
  // Source for the truncated cases below. The trailer is located from the end of the document, so
  // dropping a single byte already shifts all of its fields.
  auto valid = PFPropertyList::dataWithPropertyList(everyKind(), PFPropertyListFormat::Binary).value();
  const std::string validBinary(valid.begin(), valid.end());
  // Fully expanded this is only 4 × 8 × 8 × 10 = 2560 characters, so the case tests that entity
  // declarations are refused and not merely that huge output is.
  std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><plist version=\"1.0\"><string>&c;&c;&c;&c;</string></plist>";
  // Array 0 holds object 1 twice, 1 holds 2 twice, ...: 2^40 values once expanded.
  std::vector<std::vector<std::uint8_t>> doubling;
  // Each entry is a two-member array of three bytes. The last object starts at 8 + 40 × 3 = 128,
  // so one-byte offsets are still enough.
  for (std::uint8_t i = 0; i < 40; ++i) doubling.push_back({0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
  doubling.push_back({0x08});

  // The short binary cases each break one rule. 0xAF 0x10 0xFF announces 255 members and then
  // stops, and 0x5F 0x10 0x7F announces 127 characters but has one. 0x61 0xD8 0x00 is a single
  // UTF-16 unit that needs a partner, and 0x52 promises ASCII while 0xE9 lies above it. The
  // dictionary 0xD1 uses the integer 1 as its key. The two cyclic cases would make a reader
  // without a check recurse forever.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"not a plist", "hello, world"},
      {"unclosed XML", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>"},
      {"entity declarations", bomb},
      {"NUL inside XML", std::string("<plist version=\"1.0\"><string>a\0b</string></plist>", 50)},
      {"deep XML", deepXML(100000)},
      {"binary magic only", "bplist00"},
      {"truncated binary", validBinary.substr(0, validBinary.size() - 1)},
      {"binary cut in half", validBinary.substr(0, validBinary.size() / 2)},
      {"binary root out of range", binaryPlist({{0x08}}, 5)},
      {"binary ref to a missing object", binaryPlist({{0xA1, 0x07}, {0x08}})},
      {"binary array containing itself", binaryPlist({{0xA1, 0x00}})},
      {"binary cycle through two arrays", binaryPlist({{0xA1, 0x01}, {0xA1, 0x00}})},
      {"binary count past the end", binaryPlist({{0xAF, 0x10, 0xFF}})},
      {"binary dict with a non-string key", binaryPlist({{0xD1, 0x01, 0x02}, {0x10, 0x01}, {0x09}})},
      {"binary keyed-archive UID", binaryPlist({{0x80, 0x01}})},
      {"binary integer above the signed range", binaryPlist({{0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}})},
      {"binary UTF-16 with a lone surrogate", binaryPlist({{0x61, 0xD8, 0x00}})},
      {"binary string past the end", binaryPlist({{0x5F, 0x10, 0x7F, 'a'}})},
      {"binary ASCII string with a high byte", binaryPlist({{0x52, 'a', 0xE9}})},
      {"XML string that is not UTF-8", "<plist version=\"1.0\"><string>E6\xff\xff</string></plist>"},
      {"deep binary", deepBinary(100000)},
      {"binary expansion bomb", binaryPlist(doubling)},
  };
  for (const auto& [name, bytes] : cases) {
    auto result = PFPropertyList::propertyListWithData(bytes);
    // The text after << is evaluated only if the assertion fails, which is exactly when a value
    // exists, so value() is not called on an error.
    ASSERT_FALSE(result.ok()) << name << " parsed as " << result.value().description();
    EXPECT_TRUE(result.error()->isErrorWithDomainCode(PFCocoaErrorDomain, PFPropertyListReadCorruptError)) << name;
  }
}

TEST(PFPropertyListTest, LimitsAreConfigurable) {
  PFPropertyListLimits shallow;
  shallow.maxDepth = 3;
  // The unary plus turns each lambda into a plain function pointer, giving both the same type so
  // that they fit in one list. Both build exactly n levels; deepBinary is passed n - 1 because it
  // adds the innermost array itself.
  for (auto make : {+[](std::size_t n) { return deepXML(n); },
                    +[](std::size_t n) { return deepBinary(static_cast<std::uint32_t>(n - 1)); }}) {
    // The limit is inclusive: with maxDepth at 3, three levels are read and a fourth is refused.
    EXPECT_TRUE(PFPropertyList::propertyListWithData(make(3), nullptr, shallow).ok());
    EXPECT_FALSE(PFPropertyList::propertyListWithData(make(4), nullptr, shallow).ok());
  }

  // A shared object counts each time it is reached.
  PFPropertyListLimits few;
  few.maxObjects = 3;
  // The document stores two objects, but the array reaches the second one three times, so 1 + 3 =
  // 4 are counted. A limit of 3 refuses it and 4 is just enough.
  const std::string shared = binaryPlist({{0xA3, 0x01, 0x01, 0x01}, {0x08}});
  EXPECT_FALSE(PFPropertyList::propertyListWithData(shared, nullptr, few).ok());
  few.maxObjects = 4;
  EXPECT_EQ(PFPropertyList::propertyListWithData(shared, nullptr, few).value(),
            PFValue::array({false, false, false}));

  PFPropertyListLimits small;
  // The XML declaration alone is longer than this, so even a single empty array is over the limit.
  small.maxBytes = 16;
  EXPECT_FALSE(PFPropertyList::propertyListWithData(deepXML(1), nullptr, small).ok());
}

TEST(PFPropertyListTest, UIDsReadAsDictionariesOnlyWhenAsked) {
  // An array of the UIDs 5 and 300 (one and two bytes wide).
  const std::string uids = binaryPlist({{0xA2, 0x01, 0x02}, {0x80, 0x05}, {0x81, 0x01, 0x2C}});
  EXPECT_FALSE(PFPropertyList::propertyListWithData(uids).ok());
  PFPropertyListLimits archive;
  // Off by default, which is why the same bytes were refused just above.
  archive.readsUIDsAsDictionaries = true;
  auto read = PFPropertyList::propertyListWithData(uids, nullptr, archive);
  ASSERT_TRUE(read.ok()) << read.error()->verboseDescription();
  EXPECT_EQ(read.value(), PFValue::array({PFValue(PFValue::Dictionary{{"CF$UID", PFValue(std::int64_t(5))}}),
                                          PFValue(PFValue::Dictionary{{"CF$UID", PFValue(std::int64_t(300))}})}));
  // The XML form is the usual one of UIDs.
  auto xml = PFPropertyList::dataWithPropertyList(read.value(), PFPropertyListFormat::XML);
  ASSERT_TRUE(xml.ok());
  EXPECT_NE(PFStringFromData(xml.value()).find("<key>CF$UID</key>"), std::string::npos);
  // Nine bytes is no UID.
  EXPECT_FALSE(PFPropertyList::propertyListWithData(
                   binaryPlist({{0xA1, 0x01}, {0x88, 1, 2, 3, 4, 5, 6, 7, 8, 9}}), nullptr, archive)
                   .ok());
}
