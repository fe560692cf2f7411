#pragma once
// A course's display settings for the member grid: display mode and zoom
// state, kept per course by the daemon. Equal (this class or a subclass)
// when both are equal.

#include <memory>

#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKZoomableCollectionViewState;

class MXKCourseAuxiliaryInfo : public PFObject {
 public:
  // Display mode 0 and a new zoom state.
  MXKCourseAuxiliaryInfo();
  // A null display mode becomes 0, a missing zoom state a new one.
  MXKCourseAuxiliaryInfo(PFValue displayMode, std::shared_ptr<const MXKZoomableCollectionViewState> zoomState);
  // No defaults: an archive without a field leaves it empty.
  explicit MXKCourseAuxiliaryInfo(PFCoder& coder);
  // Numbers and dictionaries only; anything else gets the default.
  static std::shared_ptr<MXKCourseAuxiliaryInfo> instanceWithDictionary(const PFValue& dictionary);

  const PFValue& classMemberDisplayMode() const { return displayMode_; }
  void setClassMemberDisplayMode(PFValue mode) { displayMode_ = std::move(mode); }
  const std::shared_ptr<const MXKZoomableCollectionViewState>& classMemberCollectionViewZoomState() const {
    return zoomState_;
  }
  void setClassMemberCollectionViewZoomState(std::shared_ptr<const MXKZoomableCollectionViewState> state) {
    zoomState_ = std::move(state);
  }

  // An empty field is left out.
  PFValue::Dictionary dictionaryValue() const;
  std::shared_ptr<MXKCourseAuxiliaryInfo> copy() const;
  bool isEqualToCourseAuxiliaryInfo(const MXKCourseAuxiliaryInfo& other) const;

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  PFValue displayMode_;
  std::shared_ptr<const MXKZoomableCollectionViewState> zoomState_;
};

using MXKCourseAuxiliaryInfoRef = std::shared_ptr<MXKCourseAuxiliaryInfo>;
