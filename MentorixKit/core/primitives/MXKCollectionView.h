#pragma once
// A grid view laid out by a flow layout.

#include "platform/foundation/PFGeometry.h"

class MXKCollectionView {
 public:
  virtual ~MXKCollectionView() = default;
  virtual PFSize size() = 0;
};
