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

  // Test switches that only internal builds honour; every other build reads NO.
  bool isInternal() const;
  bool expireAllCourses() const;      // "ExpireAllCourses"
  bool expireAllStudents() const;     // "ExpireAllStudents"
  // "CERTIFICATE" equal to "expire" / "stage", ignoring case.
  bool expireMentorixIdentity() const;
  bool forceStageMentorixIdentity() const;
};
