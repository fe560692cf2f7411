#pragma once
// What the view that shows the member grid asks of its layout: the smallest
// item, the spacings and the insets.

#include "MentorixKit/core/graphics/MXKEdgeInsets.h"
#include "platform/foundation/PFGeometry.h"

struct LVMCollectionViewLayoutConstraints {
  PFSize minItemSize;
  double minInteritemSpacing = 0;
  double minLineSpacing = 0;
  MXKEdgeInsets collectionViewSectionInset;
  MXKEdgeInsets collectionViewContentInset;
};
