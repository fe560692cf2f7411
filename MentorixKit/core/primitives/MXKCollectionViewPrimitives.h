/*
 * Abstract factory used in two steps: a layout is made first, then passed to the call that makes
 * the grid view around it.
 */
#pragma once
// Makes grid views and their layouts.

#include <memory>

class MXKCollectionView;
class MXKCollectionViewFlowLayout;

class MXKCollectionViewPrimitives {
 public:
  virtual ~MXKCollectionViewPrimitives() = default;
  virtual std::shared_ptr<MXKCollectionView> makeCollectionViewWithFlowLayout(
      const std::shared_ptr<MXKCollectionViewFlowLayout>& layout) = 0;
  virtual std::shared_ptr<MXKCollectionViewFlowLayout> makeFlowLayout() = 0;
};
