/*
 * Converts a display mode and a zoom state to and from an archive and a plain dictionary, under
 * the same two keys. The value constructor and the dictionary factory fill gaps with defaults,
 * while decoding leaves them empty, so the other methods test both fields before use.
 */
#include "MentorixKit/catalog/MXKCourseAuxiliaryInfo.h"

#include "MentorixKit/core/graphics/MXKZoomableCollectionViewState.h"
#include "platform/foundation/PFCoder.h"

PF_REGISTER_CLASS(MXKCourseAuxiliaryInfo, PFObject);

MXKCourseAuxiliaryInfo::MXKCourseAuxiliaryInfo()
    : displayMode_(0), zoomState_(std::make_shared<MXKZoomableCollectionViewState>()) {}

// The zoom state is copied, so later changes to the caller's object do not reach this one. The
// setter, by contrast, keeps the object it is given.
MXKCourseAuxiliaryInfo::MXKCourseAuxiliaryInfo(PFValue displayMode,
                                               std::shared_ptr<const MXKZoomableCollectionViewState> zoomState)
    : displayMode_(displayMode.isNull() ? PFValue(0) : std::move(displayMode)),
      zoomState_(zoomState ? zoomState->copy() : std::make_shared<MXKZoomableCollectionViewState>()) {}

MXKCourseAuxiliaryInfo::MXKCourseAuxiliaryInfo(PFCoder& coder) {
  zoomState_ = coder.decodeObjectOfClass<MXKZoomableCollectionViewState>("classMemberCollectionViewZoomState");
  displayMode_ = coder.decodeNumberForKey("classMemberDisplayMode");
}

void MXKCourseAuxiliaryInfo::encodeWithCoder(PFCoder& coder) const {
  if (zoomState_) coder.encodeObject(zoomState_, "classMemberCollectionViewZoomState");
  if (!displayMode_.isNull()) coder.encodeValue(displayMode_, "classMemberDisplayMode");
}

// Entries of the wrong type are passed on as null and the constructor turns them into defaults: a
// display mode stored as the text "2" becomes 0, not 2.
std::shared_ptr<MXKCourseAuxiliaryInfo> MXKCourseAuxiliaryInfo::instanceWithDictionary(const PFValue& dictionary) {
  const PFValue& mode = dictionary["classMemberDisplayMode"];
  const PFValue& zoom = dictionary["classMemberCollectionViewZoomState"];
  std::shared_ptr<const MXKZoomableCollectionViewState> state;
  if (const auto* d = zoom.dictionaryValue()) state = MXKZoomableCollectionViewState::instanceWithDictionary(*d);
  return std::make_shared<MXKCourseAuxiliaryInfo>(mode.isNumber() ? mode : PFValue(), state);
}

PFValue::Dictionary MXKCourseAuxiliaryInfo::dictionaryValue() const {
  PFValue::Dictionary d;
  if (!displayMode_.isNull()) d["classMemberDisplayMode"] = displayMode_;
  if (zoomState_) d["classMemberCollectionViewZoomState"] = PFValue(zoomState_->dictionaryValue());
  return d;
}

std::shared_ptr<MXKCourseAuxiliaryInfo> MXKCourseAuxiliaryInfo::copy() const {
  // Fields are assigned directly because the two-argument constructor would turn an empty field
  // into a default, and the copy would no longer equal its source.
  auto info = std::make_shared<MXKCourseAuxiliaryInfo>();
  info->displayMode_ = displayMode_;
  info->zoomState_ = zoomState_ ? zoomState_->copy() : nullptr;
  return info;
}

bool MXKCourseAuxiliaryInfo::isEqualToCourseAuxiliaryInfo(const MXKCourseAuxiliaryInfo& other) const {
  // Numbers compare by value, whatever objects hold them (1 equals 1.0).
  auto sameNumber = [](const PFValue& a, const PFValue& b) {
    if (a.isNumber() && b.isNumber()) return *a.realValue() == *b.realValue();
    return a == b;
  };
  return PFObjectsEqual(zoomState_.get(), other.zoomState_.get()) && sameNumber(displayMode_, other.displayMode_);
}

bool MXKCourseAuxiliaryInfo::isEqual(const PFObject& other) const {
  if (this == &other) return true;
  auto* info = dynamic_cast<const MXKCourseAuxiliaryInfo*>(&other);
  return info && isEqualToCourseAuxiliaryInfo(*info);
}

std::size_t MXKCourseAuxiliaryInfo::hash() const {
  // Hashed as a double because equality compares numbers by value: 1 and 1.0 are equal and so must
  // hash alike. A mode that is not a number adds 0.
  std::size_t modeHash = displayMode_.isNumber() ? std::hash<double>()(*displayMode_.realValue()) : 0;
  return (zoomState_ ? zoomState_->hash() : 0) ^ modeHash;
}
