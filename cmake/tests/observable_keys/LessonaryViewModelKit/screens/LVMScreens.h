#pragma once
// The observable-keys check's own test: each class here is what its comment
// says, and expected.txt lists those the check must report.

// Lists its keys, and a test checks them.
class LVMListedViewModel : public PFObject, public PFObservable {
 public:
  static const LVMObservableKeyTable& observableKeys();
};

// Inherits the table of its base.
class LVMDerivedListedViewModel : public LVMListedViewModel {
 public:
  int extra() const;
};

// Says it has none.
class LVMProtocolViewModel {
  LVM_NO_OBSERVABLE_KEYS("a protocol: the class that implements it lists the keys");

 public:
  virtual int value() const = 0;
};

// Observable, named otherwise, and neither.
class LVMSilentProvider : public PFObject, public PFObservable {
 public:
  int value() const;
};

// Named a view model and neither.
class LVMBareViewModel {
 public:
  struct Nested {
    static const LVMObservableKeyTable& observableKeys();
  };
};

// Derives from a view model and is neither.
class LVMSubclassOfBare final : public LVMBareViewModel {};

// Lists its keys, and no test checks them.
class LVMUncheckedViewModel : public PFObject, public PFObservable {
 public:
  static const LVMObservableKeyTable& observableKeys();
};

// Both.
class LVMBothViewModel : public PFObject, public PFObservable {
  LVM_NO_OBSERVABLE_KEYS("fixed");

 public:
  static const LVMObservableKeyTable& observableKeys();
};

// Not a view model: no rule.
class LVMHelper {
 public:
  int value() const;
};
