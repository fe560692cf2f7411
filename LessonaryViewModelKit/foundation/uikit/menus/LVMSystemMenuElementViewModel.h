#pragma once
// One entry of the application's menu bar as the menu-bar views read it.

#include <cstdint>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

class LVMSystemMenuElementViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMSystemMenuElementViewModel() = default;
  virtual const std::string& identifier() const = 0;
  virtual std::int64_t elementType() const = 0;
  virtual bool isHidden() const = 0;
  virtual bool isCheckmarked() const = 0;
  virtual std::string title() const = 0;
  virtual const std::string& inputKeys() const = 0;
  virtual std::uint64_t modifierFlags() const = 0;
  // The name of the operation that choosing the entry performs on its target.
  virtual const std::string& action() const = 0;
};
