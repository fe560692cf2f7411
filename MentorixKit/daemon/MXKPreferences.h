#pragma once
// Typed access to the library's user-defaults keys.

#include "platform/foundation/PFObject.h"

class MXKPreferences : public PFObject {
 public:
  MXKPreferences() = default;

  // Sample data is never used in this system.
  bool useSampleData() const { return false; }
  // Reads its key only while sample data is in use.
  bool showBooksInSampleData() const;
};
