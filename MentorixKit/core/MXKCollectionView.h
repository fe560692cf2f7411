#pragma once
// A collection view made by the collection-view primitives.

#include "platform/foundation/PFGeometry.h"

class MXKCollectionView {
 public:
  virtual ~MXKCollectionView() = default;
  virtual PFSize size() const = 0;
};
