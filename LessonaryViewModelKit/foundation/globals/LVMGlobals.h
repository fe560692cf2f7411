#pragma once
// The view-model library's globals: the primitives the app hands in and the
// service registry. The app calls LVM::setUpWith once at launch, on the main
// thread, after MXK::setUpWithPrimitives and before any view model exists;
// reading P or WB before that is a fatal programming error. LVM is never
// instantiated (its constructor is deleted).

#include <memory>

class LVMPrimitives;

class LVM {
 public:
  class Whiteboard;

  LVM() = delete;

  // Keeps the primitives in place of any earlier ones, then starts a new,
  // empty registry, into which every module hands its makers; the earlier
  // registry is released (objects that still hold its services keep them).
  static void setUpWith(std::shared_ptr<LVMPrimitives> primitives);
  static std::shared_ptr<LVMPrimitives> P();
  static std::shared_ptr<Whiteboard> WB();
};
