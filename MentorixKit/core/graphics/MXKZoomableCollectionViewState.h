#pragma once
// The zoom level and scroll offset of a zoomable grid. Immutable: a copy is
// the same object. Dictionary keys and archive keys are "zoomLevel" and
// "scrollOffset2".

#include <memory>

#include "platform/foundation/PFCoder.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"

class MXKZoomableCollectionViewState : public PFObject {
 public:
  // Zoom level 100, no scroll offset.
  MXKZoomableCollectionViewState();
  // Both are numbers (or null); anything else is kept as null.
  MXKZoomableCollectionViewState(PFValue zoomLevel, PFValue scrollOffset);
  // Reads numbers only; a missing key leaves the field null.
  explicit MXKZoomableCollectionViewState(PFCoder& coder);

  // "zoomLevel" when it holds a number, else 100; "scrollOffset2" when it
  // holds a number, else none. Anything else is ignored.
  static std::shared_ptr<MXKZoomableCollectionViewState> instanceWithDictionary(const PFValue::Dictionary& dictionary);
  PFValue::Dictionary dictionaryValue() const;

  const PFValue& zoomLevel() const { return zoomLevel_; }
  const PFValue& scrollOffset() const { return scrollOffset_; }
  std::shared_ptr<const MXKZoomableCollectionViewState> copy() const {
    return sharedAs<const MXKZoomableCollectionViewState>();
  }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  bool supportsSecureCoding() const override { return true; }
  void encodeWithCoder(PFCoder& coder) const override;

 private:
  PFValue zoomLevel_;
  PFValue scrollOffset_;
};
