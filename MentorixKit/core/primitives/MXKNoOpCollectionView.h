/*
 * Pairs a fixed size with a shared reference to the layout given at construction. The size does
 * not come from the layout, so changing the layout's values leaves it as it is.
 */
#pragma once
// A collection view that holds its layout and always measures 1000 by 1000.

#include <memory>

#include "MentorixKit/core/primitives/MXKCollectionView.h"
#include "MentorixKit/core/primitives/MXKCollectionViewFlowLayout.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpCollectionView : public PFObject, public MXKCollectionView {
 public:
  explicit MXKNoOpCollectionView(std::shared_ptr<MXKCollectionViewFlowLayout> layout) : layout_(std::move(layout)) {}
  const std::shared_ptr<MXKCollectionViewFlowLayout>& layout() const { return layout_; }
  PFSize size() override { return {1000.0, 1000.0}; }

 private:
  std::shared_ptr<MXKCollectionViewFlowLayout> layout_;
};
