#pragma once
// An entry of an older context menu, and what it tells the menu that holds
// it when it is chosen.

#include <memory>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

class LVMContextMenuElementViewModel;
class MXKImage;

class LVMContextMenuElementViewModelDelegate {
 public:
  virtual ~LVMContextMenuElementViewModelDelegate() = default;
  virtual void menuElementDidSelect(const std::shared_ptr<LVMContextMenuElementViewModel>& element) = 0;
};

class LVMContextMenuElementViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMContextMenuElementViewModel() = default;
  virtual const std::string& title() const = 0;
  virtual const std::shared_ptr<MXKImage>& icon() const = 0;
  virtual const std::string& identifier() const = 0;
  virtual bool isEnabled() const = 0;
  virtual bool isDestructive() const = 0;
  virtual void select() = 0;
};
