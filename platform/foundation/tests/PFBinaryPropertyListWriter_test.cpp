#include <gtest/gtest.h>

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/PFBinaryPropertyListWriter.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

// The writer's output read back by libplist's own reader, for every kind of
// node and for counts and values past each size boundary.
TEST(PFBinaryPropertyListWriter, LibplistReadsBackEveryKind) {
  plist_t root = plist_new_dict();
  plist_t array = plist_new_array();
  for (int i = 0; i < 300; ++i) plist_array_append_item(array, plist_new_uint(static_cast<std::uint64_t>(i) * 977));
  plist_dict_set_item(root, "array", array);
  plist_dict_set_item(root, "big", plist_new_uint(UINT64_MAX));
  plist_dict_set_item(root, "negative", plist_new_uint(static_cast<std::uint64_t>(-5)));
  plist_dict_set_item(root, "real", plist_new_real(-2.5));
  plist_dict_set_item(root, "true", plist_new_bool(1));
  plist_dict_set_item(root, "uid", plist_new_uid(70000));
  const std::string longText(40, 'x');
  plist_dict_set_item(root, "ascii", plist_new_string(longText.c_str()));
  plist_dict_set_item(root, "unicode", plist_new_string("Gr\xC3\xBC\xC3\x9F \xF0\x9F\x93\x9A"));
  const std::string bytes(20, '\x07');
  plist_dict_set_item(root, "data", plist_new_data(bytes.data(), bytes.size()));
  for (int i = 0; i < 20; ++i) plist_dict_set_item(root, ("k" + std::to_string(i)).c_str(), plist_new_string("same"));

  PFData written = PFBinaryPropertyListDataFromPlistNode(root);
  plist_t read = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(written.data()), static_cast<std::uint32_t>(written.size()), &read);
  ASSERT_NE(read, nullptr);
  auto xml = [](plist_t node) {
    char* text = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &text, &length);
    std::string s(text, length);
    std::free(text);
    return s;
  };
  EXPECT_EQ(xml(read), xml(root));
  plist_free(read);
  plist_free(root);
}

TEST(PFBinaryPropertyListWriter, ArchivesRoundTripThroughTheUnarchiver) {
  PFValue value = PFValue::dictionary({{"name", PFValue("Cl\xC3\xA9ment")},
                                       {"count", PFValue(static_cast<std::int64_t>(-1))},
                                       {"items", PFValue(PFValue::Array(100, PFValue("repeated")))}});
  PFErrorRef error;
  auto data = PFKeyedArchiver::archivedDataWithRootObject(value, &error);
  ASSERT_TRUE(data.has_value());
  auto back = PFKeyedUnarchiver::unarchiveValueOfClasses(PFPlainValueClasses(), *data, &error);
  ASSERT_TRUE(back.has_value()) << error->verboseDescription();
  EXPECT_EQ(*back, value);
}
