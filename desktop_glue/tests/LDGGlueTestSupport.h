#pragma once
// Each glue test starts from fresh fake display services (two displays:
// the main one, 1 at the origin, and an external one, 2, to its right) and
// an app without windows.

#include <gtest/gtest.h>

#include "platform/deskframe/DFApplication.h"
#include "platform/deskframe/DFFakeDisplayServices.h"

class LDGGlueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services_ = std::make_shared<DFFakeDisplayServices>();
    services_->setDisplays({display(1, {{0, 0}, {1440, 900}}, "Built-in Display", true),
                            display(2, {{1440, 0}, {1920, 1080}}, "Classroom Projector", false)});
    DFDisplayServices::setCurrent(services_);
    DFApplication::shared().reset();
  }
  void TearDown() override {
    DFApplication::shared().reset();
    DFDisplayServices::setCurrent(DFFakeDisplayServices::withOneDisplay());
  }

  static DFFakeDisplayServices::Display display(DFDisplayID identifier, PFRect bounds, std::string name, bool main) {
    DFFakeDisplayServices::Display entry;
    entry.identifier = identifier;
    entry.bounds = bounds;
    entry.name = std::move(name);
    entry.main = main;
    return entry;
  }

  // A shown app window of `level` on the screen at `frame`.
  static DFWindowRef appWindow(PFRect frame, long level = 0) {
    auto window = std::make_shared<DFWindow>(frame, 15, 2, false, nullptr);
    window->setLevel(level);
    window->setFrameDisplay(frame, false);
    window->orderFront();
    return window;
  }

  std::shared_ptr<DFFakeDisplayServices> services_;
};
