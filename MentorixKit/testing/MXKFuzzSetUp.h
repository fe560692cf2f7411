#pragma once
// What a fuzz target does once before its first input: a home of its own in
// a fresh temporary folder (so nothing it writes meets a developer's or
// another run's files), only faults logged (the inputs are meant to be
// bad), and the library set up with the given primitives (the concrete ones
// by default). Header only: the fuzz programs link the shipped library and
// nothing of the test library.

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/core/setup/MXK.h"

// Returns the home's path; aborts when no temporary folder can be made, as
// a fuzz run without its home would write into the user's.
inline std::string mxk_setUpFuzzHome(std::shared_ptr<MXKConcretePrimitives> primitives = nullptr) {
  std::string home = "/tmp/lessonary-fuzz-XXXXXX";
  if (!::mkdtemp(home.data())) std::abort();
  ::setenv("LESSONARY_HOME", home.c_str(), 1);
  ::setenv("LESSONARY_LOG_LEVEL", "fault", 1);
  MXK::setUpWithPrimitives(primitives ? std::move(primitives) : std::make_shared<MXKConcretePrimitives>());
  return home;
}
