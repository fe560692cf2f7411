// Feeds arbitrary bytes to the keyed unarchiver (which reads entries where
// they lie in the bytes) with a few registered classes allowed. Anything
// that decodes must archive again, that archive must decode, and archiving
// what it decodes to must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFKeyedArchiver.h"
#include "platform/foundation/PFKeyedUnarchiver.h"

// Carries one entry of each simple kind plus a link to another shape, under the same keys in the
// decoding constructor and in encodeWithCoder. The two lists must stay in step: a field read but
// not written would be lost in the second archive without the comparison showing it, since both
// archives compared would lack it.
class FuzzShape : public PFObject {
 public:
  explicit FuzzShape(PFCoder& coder) {
    name = coder.decodeStringForKey("name").value_or("");
    sides = coder.decodeInt64ForKey("sides");
    filled = coder.decodeBoolForKey("filled");
    scale = coder.decodeNumberForKey("scale");
    // Nested objects are decoded only while the coder has no error; otherwise parent stays null
    // and tags empty. Returning here ends only this base constructor, so a FuzzCircle still goes
    // on to its own reads.
    if (coder.error()) return;
    parent = coder.decodeObjectOfClass<FuzzShape>("parent");
    tags = coder.decodeSetOfClasses({PFStringClassName}, "tags").value_or(PFValue::Set());
  }
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override {
    coder.encodeValue(name, "name");
    coder.encodeInt64(sides, "sides");
    coder.encodeBool(filled, "filled");
    coder.encodeValue(scale, "scale");
    coder.encodeObject(parent, "parent");
    coder.encodeValue(tags, "tags");
  }
  std::string name;
  std::int64_t sides = 0;
  bool filled = false;
  PFValue scale;
  std::shared_ptr<FuzzShape> parent;
  PFValue::Set tags;
};
PF_REGISTER_CLASS(FuzzShape, PFObject);

class FuzzCircle : public FuzzShape {
 public:
  // The base constructor reads its entries from the same coder first, so both classes share one
  // set of keys and a key added here must differ from those of FuzzShape.
  explicit FuzzCircle(PFCoder& coder) : FuzzShape(coder) {
    radius = coder.decodeDoubleForKey("radius");
    members = coder.decodeArrayOfClasses({"FuzzShape", PFNumberClassName}, "members").value_or(PFValue::Array());
    info = coder.decodeDictionaryOfClasses(PFPlainValueClasses(), "info").value_or(PFValue::Dictionary());
    when = coder.decodeDateForKey("when");
    identifier = coder.decodeUUIDForKey("identifier");
    link = coder.decodeURLForKey("link");
    bytes = coder.decodeDataForKey("bytes");
  }
  void encodeWithCoder(PFCoder& coder) const override {
    FuzzShape::encodeWithCoder(coder);
    coder.encodeDouble(radius, "radius");
    coder.encodeValue(members, "members");
    coder.encodeValue(info, "info");
    // An absent optional writes no entry, so it is absent again after the round trip instead of
    // turning into a default value.
    if (when) coder.encodeValue(*when, "when");
    if (identifier) coder.encodeValue(*identifier, "identifier");
    if (link) coder.encodeValue(*link, "link");
    if (bytes) coder.encodeValue(*bytes, "bytes");
  }
  double radius = 0;
  PFValue::Array members;
  PFValue::Dictionary info;
  std::optional<PFDate> when;
  std::optional<PFUUID> identifier;
  std::optional<PFURL> link;
  std::optional<PFData> bytes;
};
PF_REGISTER_CLASS(FuzzCircle, FuzzShape);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const PFData data(bytes, bytes + size);
  PFAllowedClasses allowed = PFPlainValueClasses();
  allowed.insert(allowed.end(), {"FuzzShape", "PFError"});
  PFErrorRef error;
  auto value = PFKeyedUnarchiver::unarchiveValueOfClasses(allowed, data, &error);
  // Exactly one of value and error must be set: both present or both absent makes the two sides
  // equal and aborts.
  if (value.has_value() == (error != nullptr)) std::abort();
  if (value) {
    auto again = PFKeyedArchiver::archivedDataWithRootObject(*value, nullptr);
    if (!again) std::abort();
    auto reread = PFKeyedUnarchiver::unarchiveValueOfClasses(allowed, *again, &error);
    if (!reread) std::abort();
    auto third = PFKeyedArchiver::archivedDataWithRootObject(*reread, nullptr);
    // The comparison is between the two archives written here, not with the input, which may spell
    // the same values in another way.
    if (!third || *third != *again) std::abort();
  }
  return 0;
}
