#pragma once
// Carries a toolkit view controller through code that knows only
// MXKViewController. Equal: the same object, or the same exact class with
// equal underlying controllers (two absent ones count as equal).

#include "MentorixKit/core/primitives/MXKViewController.h"
#include "platform/deskframe/DFViewController.h"

class LDGMentorixKitViewController : public PFObject, public MXKViewController {
 public:
  // Wraps a new, empty view controller.
  LDGMentorixKitViewController() : underlying_(std::make_shared<DFViewController>()) {}
  explicit LDGMentorixKitViewController(std::shared_ptr<DFViewController> underlying)
      : underlying_(std::move(underlying)) {}

  const std::shared_ptr<DFViewController>& underlyingViewController() const { return underlying_; }

  bool isEqual(const PFObject& other) const override;
  std::size_t hash() const override;
  std::string description() const override;

 private:
  std::shared_ptr<DFViewController> underlying_;
};

// Nothing for nothing; otherwise a new wrapper.
std::shared_ptr<MXKViewController> MXKViewControllerFromNSViewController(
    const std::shared_ptr<DFViewController>& viewController);
// Nothing for nothing; a controller that is no wrapper is a programming error.
std::shared_ptr<DFViewController> NSViewControllerFromMXKViewController(
    const std::shared_ptr<MXKViewController>& viewController);
