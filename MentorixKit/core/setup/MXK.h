#pragma once
// The service locator: the installed primitives and the process-wide
// whiteboard. Using either before setUpWithPrimitives is a fatal programming
// error. Not thread-safe: set up once, before any other use of the library.

#include <memory>

class MXKPrimitives;
class MXKWhiteboard;

class MXK {
 public:
  MXK() = delete;

  // Keeps the primitives and starts a new whiteboard, replacing any earlier
  // primitives and whiteboard.
  static void setUpWithPrimitives(std::shared_ptr<MXKPrimitives> primitives);
  static std::shared_ptr<MXKPrimitives> P();
  static std::shared_ptr<MXKWhiteboard> WB();
  // Whether setUpWithPrimitives has run, for code that may also run in a
  // process that never sets the library up and then keeps its defaults.
  static bool isSetUp();
};
