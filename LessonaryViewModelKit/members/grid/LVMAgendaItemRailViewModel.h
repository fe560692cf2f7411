#pragma once
// The rail of the agenda that runs in the class, as the member grid shows
// it beside the tiles. The live agenda's module makes it; the grid only
// reads whether it is hidden ("isHidden", observable on `observable()`) and
// is told when the teacher opens the item sheet from it. Main thread.

#include <memory>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"

class LVMAgendaItemRailViewModel;
class PFObservable;

class LVMAgendaItemRailViewModelDelegate {
 public:
  virtual ~LVMAgendaItemRailViewModelDelegate() = default;
  virtual void railViewModelWantsToSummonSheet(LVMAgendaItemRailViewModel& rail) = 0;
};

class LVMAgendaItemRailViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual ~LVMAgendaItemRailViewModel() = default;
  virtual bool isHidden() const = 0;
  virtual std::shared_ptr<LVMAgendaItemRailViewModelDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<LVMAgendaItemRailViewModelDelegate> delegate) = 0;
  virtual PFObservable& observable() = 0;
};
