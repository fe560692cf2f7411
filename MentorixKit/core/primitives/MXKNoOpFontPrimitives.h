/*
 * Each call makes a new font, so two of the same kind and size are equal but not the same object.
 */
#pragma once
// Font primitives that make "System" and "Bold System" fonts of the asked size.

#include "MentorixKit/core/primitives/MXKFontPrimitives.h"
#include "MentorixKit/core/primitives/MXKNoOpFont.h"
#include "platform/foundation/PFObject.h"

class MXKNoOpFontPrimitives : public PFObject, public MXKFontPrimitives {
 public:
  std::shared_ptr<MXKFont> systemFontOfSize(double size) override {
    return std::make_shared<MXKNoOpFont>("System", size);
  }
  std::shared_ptr<MXKFont> boldSystemFontOfSize(double size) override {
    return std::make_shared<MXKNoOpFont>("Bold System", size);
  }
  // Built from the two virtual methods, so overriding either changes this result too. As they
  // stand, it is "System" at 12.
  std::shared_ptr<MXKFont> systemFont() override { return systemFontOfSize(systemFontSize()); }
  double systemFontSize() override { return 12.0; }
  double smallSystemFontSize() override { return 8.0; }
};
