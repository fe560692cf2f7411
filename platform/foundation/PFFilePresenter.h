#pragma once
// An object that presents a file to the user and wants to take part in
// coordinated access to it.

#include <optional>

#include "platform/foundation/PFURL.h"

class PFFilePresenter {
 public:
  virtual ~PFFilePresenter() = default;
  virtual std::optional<PFURL> presentedItemURL() const = 0;
};
