/*
 * Abstract factory for collection views. A layout from makeFlowLayout() can be set up first and
 * then handed to makeCollectionViewWithFlowLayout().
 */
#pragma once
// Makes collection views and their layouts.

#include <memory>
#include "MentorixKit/core/MXKCollectionView.h"
#include "MentorixKit/core/MXKCollectionViewFlowLayout.h"

class MXKCollectionViewPrimitives {
 public:
  virtual ~MXKCollectionViewPrimitives() = default;
  virtual std::shared_ptr<MXKCollectionView> makeCollectionViewWithFlowLayout(
      const std::shared_ptr<MXKCollectionViewFlowLayout>& layout) = 0;
  virtual std::shared_ptr<MXKCollectionViewFlowLayout> makeFlowLayout() = 0;
};
