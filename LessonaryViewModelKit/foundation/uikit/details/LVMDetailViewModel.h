#pragma once
// The base of every row of a detail screen. A row is its identifier, made
// at creation: list views diff rows by it, so a row keeps its place while
// the same object is shown and a rebuilt row is a new row. Main thread.

#include <cstddef>
#include <string>

#include "LessonaryViewModelKit/foundation/observation/LVMObservableKeysNone.h"
#include "platform/foundation/PFUUID.h"

class LVMDetailViewModel {
  LVM_NO_OBSERVABLE_KEYS("its values are set when it is made; a change makes a new one");

 public:
  LVMDetailViewModel() : id_(PFUUID::UUID()) {}
  virtual ~LVMDetailViewModel() = default;
  LVMDetailViewModel(const LVMDetailViewModel&) = delete;
  LVMDetailViewModel& operator=(const LVMDetailViewModel&) = delete;

  const PFUUID& id() const { return id_; }
  // What a presenter tags the row's view with to anchor a popover on it.
  virtual std::string popoverSourceViewId() const { return id_.UUIDString(); }

  bool operator==(const LVMDetailViewModel& other) const { return id_ == other.id_; }
  virtual std::size_t hash() const { return id_.hash(); }

 private:
  PFUUID id_;
};
