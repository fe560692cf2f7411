/*
 * Abstract, readable and writable layout metrics. Sizes and insets are returned by value, so
 * editing a returned one leaves the layout as it was until it is handed back through the setter.
 */
#pragma once
// Item size, spacing and insets of a grid.

#include "MentorixKit/core/graphics/MXKEdgeInsets.h"
#include "platform/foundation/PFGeometry.h"

class MXKCollectionViewFlowLayout {
 public:
  virtual ~MXKCollectionViewFlowLayout() = default;
  virtual PFSize itemSize() = 0;
  virtual void setItemSize(PFSize size) = 0;
  virtual double minimumLineSpacing() = 0;
  virtual void setMinimumLineSpacing(double spacing) = 0;
  virtual double minimumInteritemSpacing() = 0;
  virtual void setMinimumInteritemSpacing(double spacing) = 0;
  virtual MXKEdgeInsets sectionInset() = 0;
  virtual void setSectionInset(MXKEdgeInsets insets) = 0;
};
