/*
 * Plain storage behind the flow-layout interface: each getter gives back the last value set, and
 * no setter checks its input or touches another field.
 */
#pragma once
// A flow layout that stores what it is given; all zero at creation.

#include "MentorixKit/core/primitives/MXKCollectionViewFlowLayout.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpCollectionViewFlowLayout : public PFObject, public MXKCollectionViewFlowLayout {
 public:
  PFSize itemSize() override { return itemSize_; }
  void setItemSize(PFSize size) override { itemSize_ = size; }
  double minimumLineSpacing() override { return minimumLineSpacing_; }
  void setMinimumLineSpacing(double spacing) override { minimumLineSpacing_ = spacing; }
  double minimumInteritemSpacing() override { return minimumInteritemSpacing_; }
  void setMinimumInteritemSpacing(double spacing) override { minimumInteritemSpacing_ = spacing; }
  MXKEdgeInsets sectionInset() override { return sectionInset_; }
  void setSectionInset(MXKEdgeInsets inset) override { sectionInset_ = inset; }

 private:
  PFSize itemSize_;
  // Without their initialisers these two doubles would start out indeterminate. The item size and
  // section inset rely on the defaults of their own types instead.
  double minimumLineSpacing_ = 0;
  double minimumInteritemSpacing_ = 0;
  MXKEdgeInsets sectionInset_;
};
