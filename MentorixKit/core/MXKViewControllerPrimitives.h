/*
 * Factory interface that answers placeholder content as a shared MXKViewController.
 */
#pragma once
// Makes view controllers.

#include <memory>
#include "MentorixKit/core/MXKViewController.h"

class MXKViewControllerPrimitives {
 public:
  virtual ~MXKViewControllerPrimitives() = default;
  virtual std::shared_ptr<MXKViewController> emptyViewController() = 0;
};
