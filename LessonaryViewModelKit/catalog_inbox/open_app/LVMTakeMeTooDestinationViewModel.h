#pragma once
// A place the students were sent that the teacher may open on their own
// computer too: the link reads `formatString` with `title` in its one "%@".

#include <optional>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFURL.h"

class LVMTakeMeTooDestinationViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMTakeMeTooDestinationViewModel() = default;
  virtual std::string title() const = 0;
  virtual std::optional<PFURL> url() const = 0;
  virtual std::string formatString() const = 0;
};
