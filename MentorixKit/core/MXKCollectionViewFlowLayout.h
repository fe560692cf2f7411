/*
 * Abstract settings for a collection view laid out in rows: item size, the least spacing between
 * lines and between items, and the section's inset. Each can be read back and replaced.
 */
#pragma once
// The layout of a collection view in rows.

#include "MentorixKit/core/MXKEdgeInsets.h"
#include "platform/foundation/PFGeometry.h"

class MXKCollectionViewFlowLayout {
 public:
  virtual ~MXKCollectionViewFlowLayout() = default;
  virtual PFSize itemSize() const = 0;
  virtual void setItemSize(PFSize size) = 0;
  virtual double minimumLineSpacing() const = 0;
  virtual void setMinimumLineSpacing(double spacing) = 0;
  virtual double minimumInteritemSpacing() const = 0;
  virtual void setMinimumInteritemSpacing(double spacing) = 0;
  virtual MXKEdgeInsets sectionInset() const = 0;
  virtual void setSectionInset(MXKEdgeInsets inset) = 0;
};
