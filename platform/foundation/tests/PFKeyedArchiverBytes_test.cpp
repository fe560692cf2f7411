// The exact bytes the archiver writes. Stored files and peers compare and
// hash archives, so the layout (object order, sharing of equal values, the
// width of references and offsets) must not drift. Each case pins the size
// and SHA-256 of one archive.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFCrypto.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFKeyedArchiver.h"

// An object whose encoding is supplied by the static write hook, so a test can choose the entries
// without another class. The hook is shared by all instances and must be set before one is
// archived, since calling an empty std::function throws; objectGraph sets it. The coder
// constructor reads nothing because these tests only look at the bytes written.
class ArchiveBytesItem : public PFObject {
 public:
  static inline std::function<void(const ArchiveBytesItem&, PFCoder&)> write;
  ArchiveBytesItem() = default;
  explicit ArchiveBytesItem(PFCoder&) {}
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override { write(*this, coder); }
  int index = 0;
  std::shared_ptr<ArchiveBytesItem> next;
};
PF_REGISTER_CLASS(ArchiveBytesItem, PFObject);

// Adds no state, so its archived objects differ from the base only by class.
class ArchiveBytesSpecialItem : public ArchiveBytesItem {
 public:
  using ArchiveBytesItem::ArchiveBytesItem;
};
PF_REGISTER_CLASS(ArchiveBytesSpecialItem, ArchiveBytesItem);

namespace {
PFUUID fixedUUID() {
  PFUUID::Bytes bytes{};
  // Computed bytes keep the UUID, and so the digests, the same on each run. The cast wraps past
  // 255: index 8 gives 235, index 9 gives 264, stored as 8.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 29 + 3);
  return PFUUID(bytes);
}

// Every plain kind, with values that share their text with keys and
// integers on each side of every width boundary.
PFValue plainValues() {
  // 255 is the last value that fits one byte, 65535 the last for two and 4294967295 the last for
  // four; each is followed by its successor.
  PFValue::Array integers;
  for (std::int64_t v : std::initializer_list<std::int64_t>{0LL, 1LL, 255LL, 256LL, 65535LL, 65536LL, 4294967295LL, 4294967296LL, -1LL,
                         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()})
    integers.emplace_back(v);
  // Repeated content exercises sharing: "integers" is a key and also appears twice as a string,
  // and 2.5 and the data 1, 2, 3 each occur twice. Pairs such as 0.0 and -0.0 compare equal but
  // differ in their bits, and NaN does not equal itself, so a change in how equal values are
  // matched would alter the digest.
  return PFValue::dictionary({
      {"integers", PFValue(std::move(integers))},
      {"reals", PFValue::array({0.0, -0.0, 2.5, 1e300, std::nan(""), 2.5})},
      {"booleans", PFValue::array({true, false, true})},
      {"strings", PFValue::array({"", "integers", "$null", "caf\u00e9", "\U0001F4DA shelf", std::string("a\0b", 3),
                                  std::string("\xc3\x28 broken"), "integers"})},
      {"data", PFValue::array({PFData{}, PFData{1, 2, 3}, PFData{1, 2, 3}})},
      {"date", PFDate(-1234.5)},
      {"uuid", fixedUUID()},
      {"url", *PFURL::URLWithString("https://lessons.invalid/path?q=1")},
      {"set", PFValue::makeSet({"b", "a", 3})},
      {"nested", PFValue::dictionary({{"$dollar", 1}, {"", PFValue()}, {"caf\u00e9", PFValue::array({})}})},
      {"null", PFValue()},
  });
}

// A chain of objects of two classes, with a shared member, native entries of
// every kind, an escaped key and a key written twice.
std::shared_ptr<ArchiveBytesItem> objectGraph() {
  ArchiveBytesItem::write = [](const ArchiveBytesItem& item, PFCoder& coder) {
    coder.encodeInt64(item.index, "index");
    coder.encodeInt64(-item.index, "negative");
    coder.encodeBool(item.index % 2 == 0, "even");
    coder.encodeDouble(item.index / 4.0, "quarter");
    // Six items share three names, as items 0 and 3 both write "item 0".
    coder.encodeValue(PFValue("item " + std::to_string(item.index % 3)), "name");
    coder.encodeValue(PFValue("first"), "$kind");
    coder.encodeValue(PFValue("second"), "$kind");
    coder.encodeObject(item.next, "next");
    coder.encodeValue(PFValue::array({PFValue(fixedUUID()), PFValue(item.index)}), "members");
  };
  std::shared_ptr<ArchiveBytesItem> head;
  for (int i = 0; i < 6; ++i) {
    auto item = i % 2 ? std::make_shared<ArchiveBytesSpecialItem>() : std::make_shared<ArchiveBytesItem>();
    item->index = i;
    // Each new item points at the one before, so the returned head is item 5 and the chain ends at
    // item 0 with a null next.
    item->next = head;
    head = item;
  }
  return head;
}

// Enough distinct values that references need two, then three bytes.
PFValue manyStrings(int count) {
  PFValue::Array items;
  // The strings must differ, or they would share entries. One byte counts to 255 and two to 65535,
  // so 300 and 70000 entries each pass a limit.
  for (int i = 0; i < count; ++i) items.emplace_back("entry " + std::to_string(i));
  return PFValue(std::move(items));
}

PFValue errorValue() {
  auto inner = PFError::errorWithDomain("Inner", 3, {{PFLocalizedDescriptionKey, "inner"}});
  return PFErrorValue(PFError::errorWithDomain(
      "Outer", -12, {{PFLocalizedDescriptionKey, "outer"}, {PFUnderlyingErrorKey, PFErrorValue(inner)}}));
}
}  // namespace

TEST(PFKeyedArchiverBytes, OutputIsStable) {
  struct Case {
    const char* name;
    // A function, so each value, and the write hook it may need, is set up just before that case
    // is archived.
    std::function<PFValue()> root;
    std::size_t size;
    const char* sha256;
  } cases[] = {
      {"plain string root", [] { return PFValue("root"); }, 136,
       "f772b4041f956f4d9ecc37261f7d9018f77d553c15b118ceed1bbcc76c4cf536"},
      {"plain values", plainValues, 1323,
       "5d2acb3d713c2e6f541ea9d52ed4aa2589fb409a3ba54c10b162419feef5cf7d"},
      {"object graph", [] { return PFValue(std::static_pointer_cast<PFObject>(objectGraph())); }, 1067,
       "1ee205ef8335df6b5a689c26f0633ff624723c9c7eba94a53d19e2f0b778cad2"},
      {"300 strings", [] { return manyStrings(300); }, 6195,
       "61d01c8a34e63eb55fb1eba11125edcdf3ddc9789a6efb3d8ac11085446bac6c"},
      {"70000 strings", [] { return manyStrings(70000); }, 2167921,
       "3b9d7189cb695481424dd8e8303ca35eb7f31961deeaee49027c0fd41a7f6808"},
      {"error", errorValue, 504,
       "acd21855c841f672292d6fdef4ed2dec19cf805bdc696cbd027e8b82a1481ba0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PFErrorRef error;
    auto data = PFKeyedArchiver::archivedDataWithRootObject(c.root(), &error);
    // The message is evaluated only on failure, when error has been set.
    ASSERT_TRUE(data) << error->verboseDescription();
    const std::string digest =
        PFSHA256Hex(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    // Not fatal, so a mismatch reports size and digest together: an equal size with a new digest
    // points to changed content or order rather than length.
    EXPECT_EQ(data->size(), c.size);
    EXPECT_EQ(digest, c.sha256);
  }
}
