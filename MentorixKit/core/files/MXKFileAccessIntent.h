#pragma once
// The intent of one coordinated access to an item.

#include "platform/foundation/PFURL.h"

class MXKFileAccessIntent {
 public:
  virtual ~MXKFileAccessIntent() = default;
  // The URL to access; a coordinator may hand back an adjusted one.
  virtual PFURL URL() const = 0;
};
