/*
 * Each call builds a new object and keeps no reference to it. A view shares the layout passed in
 * rather than copying it, so later changes to that layout show through the view's layout().
 */
#pragma once
// Makes do-nothing collection views and flow layouts.

#include "MentorixKit/core/primitives/MXKCollectionViewPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpCollectionView.h"
#include "MentorixKit/core/primitives/MXKNoOpCollectionViewFlowLayout.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpCollectionViewPrimitives : public PFObject, public MXKCollectionViewPrimitives {
 public:
  std::shared_ptr<MXKCollectionView> makeCollectionViewWithFlowLayout(
      const std::shared_ptr<MXKCollectionViewFlowLayout>& layout) override {
    return std::make_shared<MXKNoOpCollectionView>(layout);
  }
  std::shared_ptr<MXKCollectionViewFlowLayout> makeFlowLayout() override {
    return std::make_shared<MXKNoOpCollectionViewFlowLayout>();
  }
};
