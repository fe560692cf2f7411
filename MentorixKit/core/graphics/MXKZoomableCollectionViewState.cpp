/*
 * Keeps a zoom level and a scroll offset, each a number or null, and carries them to and from
 * dictionaries and archives. Values that are not numbers are dropped on the way in, so writing,
 * comparing and hashing deal with just those two cases. Both forms use the same keys, but they
 * treat null differently.
 */
#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"

#include <typeinfo>

PF_REGISTER_CLASS(MXKZoomableCollectionViewState, PFObject);

namespace {
PFValue numberOrNull(PFValue value) { return value.isNumber() ? value : PFValue(); }
}  // namespace

MXKZoomableCollectionViewState::MXKZoomableCollectionViewState() : zoomLevel_(100) {}

MXKZoomableCollectionViewState::MXKZoomableCollectionViewState(PFValue zoomLevel, PFValue scrollOffset)
    : zoomLevel_(numberOrNull(std::move(zoomLevel))), scrollOffset_(numberOrNull(std::move(scrollOffset))) {}

MXKZoomableCollectionViewState::MXKZoomableCollectionViewState(PFCoder& coder)
    : zoomLevel_(coder.decodeNumberForKey("zoomLevel")), scrollOffset_(coder.decodeNumberForKey("scrollOffset2")) {}

std::shared_ptr<MXKZoomableCollectionViewState> MXKZoomableCollectionViewState::instanceWithDictionary(
    const PFValue::Dictionary& dictionary) {
  auto read = [&](const char* key) {
    auto it = dictionary.find(key);
    return it != dictionary.end() && it->second.isNumber() ? it->second : PFValue();
  };
  PFValue zoom = read("zoomLevel");
  // The default of 100 is filled in here because the two-value constructor would keep a null zoom
  // level as null.
  return std::make_shared<MXKZoomableCollectionViewState>(zoom.isNull() ? PFValue(100) : zoom, read("scrollOffset2"));
}

PFValue::Dictionary MXKZoomableCollectionViewState::dictionaryValue() const {
  PFValue::Dictionary dictionary;
  // Null fields are left out, so a state with a null zoom level comes back from
  // instanceWithDictionary with 100.
  if (!zoomLevel_.isNull()) dictionary["zoomLevel"] = zoomLevel_;
  if (!scrollOffset_.isNull()) dictionary["scrollOffset2"] = scrollOffset_;
  return dictionary;
}

// Both keys are handed to the coder even when their values are null, unlike in dictionaryValue.
void MXKZoomableCollectionViewState::encodeWithCoder(PFCoder& coder) const {
  coder.encodeValue(zoomLevel_, "zoomLevel");
  coder.encodeValue(scrollOffset_, "scrollOffset2");
}

bool MXKZoomableCollectionViewState::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  // An exact type match makes the cast below valid and keeps equality the same from either side
  // when a subclass is involved.
  if (typeid(*this) != typeid(other)) return false;
  const auto& o = static_cast<const MXKZoomableCollectionViewState&>(other);
  return zoomLevel_ == o.zoomLevel_ && scrollOffset_ == o.scrollOffset_;
}

std::size_t MXKZoomableCollectionViewState::hash() const {
  const auto zoom = zoomLevel_.realValue();
  // Going through a signed 64-bit integer gives negative levels a defined result: -1 becomes
  // 4294967295. The fraction is dropped, so 150.2 and 150.7 share the bits 150, which a hash may
  // do.
  const std::uint32_t zoomBits = zoom ? static_cast<std::uint32_t>(static_cast<std::int64_t>(*zoom)) : 0;
  return zoomBits ^ (scrollOffset_.isNull() ? 0 : scrollOffset_.hash());
}
