#pragma once
// Carries a model object through code that only passes objects around (the
// desktop glue receives alert models this way) and takes it out again as
// the class it must be: any other class is a programming error.

#include <memory>
#include <string>
#include <typeinfo>

#include "platform/foundation/PFObject.h"

[[noreturn]] void lvm_boxHoldsWrongClass(const std::string& expected, const PFObject* contents);

class LVMBox : public PFObject {
 public:
  explicit LVMBox(std::shared_ptr<PFObject> contents) : contents_(std::move(contents)) {}

  const std::shared_ptr<PFObject>& contents() const { return contents_; }

  // The contents as a T; stops the process with "expected <T>, got <class>"
  // when they are of another class.
  template <class T>
  std::shared_ptr<T> contentsOfClass() const {
    auto contents = std::dynamic_pointer_cast<T>(contents_);
    if (!contents) lvm_boxHoldsWrongClass(PFDemangle(typeid(T).name()), contents_.get());
    return contents;
  }

 private:
  std::shared_ptr<PFObject> contents_;
};
