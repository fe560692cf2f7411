#pragma once
// A place the students were sent that the teacher may open on their own
// computer too: the link reads `formatString` with `title` in its one "%@".

#include <optional>
#include <string>

#include "platform/foundation/PFURL.h"

class LVMTakeMeTooDestinationViewModel {
 public:
  virtual ~LVMTakeMeTooDestinationViewModel() = default;
  virtual std::string title() const = 0;
  virtual std::optional<PFURL> url() const = 0;
  virtual std::string formatString() const = 0;
};
