/*
 * Declares the factory for view controllers, handed out as shared pointers to the interface.
 */
#pragma once
// Makes view controllers.

#include <memory>

class MXKViewController;

class MXKViewControllerPrimitives {
 public:
  virtual ~MXKViewControllerPrimitives() = default;
  virtual std::shared_ptr<MXKViewController> emptyViewController() = 0;
};
