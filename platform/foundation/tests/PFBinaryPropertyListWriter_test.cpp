/*
 * Encodes values as binary property lists and checks that two independent readers, libplist and
 * the project's own, get the same values back. The writer needs the object count up front and
 * takes objects in numbered order, so a counting pass runs first and a recursive pass then emits
 * references and objects. Both passes must agree on how many numbers a value takes, or references
 * would point at the wrong objects. UIDs have no place in that recursion and are written by hand
 * in a separate test.
 */
#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/foundation/PFBinaryPropertyListReader.h"
#include "platform/foundation/PFBinaryPropertyListWriter.h"
#include "platform/foundation/PFPropertyList.h"

namespace {
// Counts the value itself, its members at any depth and one more for each dictionary key, as keys
// are objects too. For {"a": [1, 2]} that is 1 for the dictionary, 1 for the key and 3 for the
// array, so 5.
std::size_t countObjects(const PFValue& v) {
  std::size_t n = 1;
  if (const auto* a = v.arrayValue())
    for (const auto& m : *a) n += countObjects(m);
  if (const auto* d = v.dictionaryValue())
    for (const auto& [k, m] : *d) n += 1 + countObjects(m);
  return n;
}

// Writes `v` with nothing shared, each container followed by its members:
// a container's references are known once its members are numbered.
std::uint64_t write(PFBinaryPropertyListWriter& out, const PFValue& v, std::uint64_t& next) {
  // Taken before the members are visited, so that next now holds the number of the first member.
  const std::uint64_t self = next++;
  if (const auto* a = v.arrayValue()) {
    std::vector<std::uint64_t> refs;
    std::uint64_t at = next;
    // A member's whole subtree is numbered before its next sibling. With [[1, 2], 3] as the root,
    // the inner array is 1, its integers are 2 and 3, and the last integer is 4.
    for (const auto& m : *a) refs.push_back(at), at += countObjects(m);
    out.array(refs.size());
    for (auto r : refs) out.reference(r);
    for (const auto& m : *a) write(out, m, next);
  } else if (const auto* d = v.dictionaryValue()) {
    std::vector<std::uint64_t> keys, values;
    std::uint64_t at = next;
    // A key comes directly before its value. For {"a": [1], "b": 2} as the root, the keys are 1
    // and 4 and the values 2 and 5.
    for (const auto& [k, m] : *d) keys.push_back(at), values.push_back(at + 1), at += 1 + countObjects(m);
    out.dictionary(keys.size());
    // All key references come before the value references, although the objects themselves follow
    // as key, value, key, value.
    for (auto r : keys) out.reference(r);
    for (auto r : values) out.reference(r);
    for (const auto& [k, m] : *d) {
      // The key is written here and not by a recursive call, so its number has to be used up by
      // hand.
      ++next;
      out.string(k);
      write(out, m, next);
    }
  } else if (auto b = v.boolValue()) {
    out.boolean(*b);
  } else if (auto i = v.integerValue()) {
    // A negative value passes as its two's complement bits: -1 becomes 2^64 - 1.
    out.integer(static_cast<std::uint64_t>(*i));
  } else if (auto r = v.realValue()) {
    out.real(*r);
  } else if (const auto* s = v.stringValue()) {
    out.string(*s);
  } else if (const auto* data = v.dataValue()) {
    out.data(data->data(), data->size());
  }
  return self;
}

PFData encode(const PFValue& v) {
  PFBinaryPropertyListWriter out(countObjects(v));
  std::uint64_t next = 0;
  write(out, v, next);
  return out.finish(0);
}
}  // namespace

// What the writer produces reads back, through libplist's reader and through
// ours, for every kind and for counts, values and object numbers past each
// width boundary.
TEST(PFBinaryPropertyListWriter, LibplistAndOurReaderReadBackEveryKind) {
  PFValue::Array integers;
  for (std::int64_t v : std::initializer_list<std::int64_t>{0LL, 255LL, 256LL, 65535LL, 65536LL, 4294967295LL, 4294967296LL, -1LL,
                         std::numeric_limits<std::int64_t>::min()})
    integers.emplace_back(v);
  PFValue::Array many;
  // With 70000 members the count and the object numbers both pass 65535, so two bytes no longer
  // hold a reference.
  for (int i = 0; i < 70000; ++i) many.emplace_back(i % 3 == 0 ? PFValue(i) : PFValue(i % 2 == 0));
  const PFValue value = PFValue::dictionary({
      {"integers", PFValue(std::move(integers))},
      {"reals", PFValue::array({-2.5, 0.0, 1e300})},
      {"strings", PFValue::array({"", std::string(14, 'a'), std::string(15, 'b'), std::string(300, 'c'),
                                  "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x93\x9A"})},
      {"data", PFValue::array({PFData{}, PFData(20, 7), PFData(70000, 1)})},
      {"many", PFValue(std::move(many))},
      {"n\xC3\xA4me", true},
  });
  const PFData bytes = encode(value);
  auto ours = PFPropertyList::propertyListWithData(bytes);
  ASSERT_TRUE(ours) << ours.error()->verboseDescription();
  EXPECT_EQ(*ours, value);

  plist_t theirs = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &theirs);
  ASSERT_NE(theirs, nullptr);
  char* again = nullptr;
  std::uint32_t length = 0;
  // Written out again by libplist, so that its tree can be compared as an ordinary value through
  // our reader.
  plist_to_bin(theirs, &again, &length);
  plist_free(theirs);
  auto viaLibplist = PFPropertyList::propertyListWithData(std::string_view(again, length));
  // The buffer goes before the comparison, so the decoded value must not point into it.
  std::free(again);
  ASSERT_TRUE(viaLibplist);
  EXPECT_EQ(*viaLibplist, value);
}

TEST(PFBinaryPropertyListWriter, UIDsOfEveryWidthReadBack) {
  // Object tables stay far below 2^32 entries; libplist reads UIDs of up to four bytes.
  const std::uint64_t uids[] = {0, 255, 256, 70000};
  PFBinaryPropertyListWriter out(std::size(uids) + 1);
  out.array(std::size(uids));
  // The array is object 0 and the UIDs follow it in order, hence i + 1.
  for (std::size_t i = 0; i < std::size(uids); ++i) out.reference(i + 1);
  for (auto uid : uids) out.uid(uid);
  const PFData bytes = out.finish(0);

  plist_t theirs = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &theirs);
  ASSERT_NE(theirs, nullptr);
  PFBinaryPropertyListReader reader;
  ASSERT_TRUE(reader.open(bytes.data(), bytes.size(), 100, nullptr));
  for (std::size_t i = 0; i < std::size(uids); ++i) {
    std::uint64_t v = 0;
    plist_get_uid_val(plist_array_get_item(theirs, static_cast<std::uint32_t>(i)), &v);
    EXPECT_EQ(v, uids[i]);
    PFBinaryPropertyListReader::Object o;
    ASSERT_TRUE(reader.object(i + 1, &o));
    ASSERT_TRUE(reader.uidValue(o, &v));
    EXPECT_EQ(v, uids[i]);
  }
  // Freed only after the loop, because the array items fetched there still belong to this tree.
  plist_free(theirs);
}
