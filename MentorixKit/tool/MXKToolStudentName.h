#pragma once
// The name the tool shows for a student: the display name, else the given
// and family names; empty when the record has none.

#include <string>

#include "MentorixKit/catalog/MXKStudent.h"

inline std::string mxk_toolStudentName(const MXKStudent& student) {
  auto name = student.displayName().value_or("");
  if (!name.empty()) return name;
  const auto given = student.givenName().value_or("");
  const auto family = student.familyName().value_or("");
  return given + (given.empty() || family.empty() ? "" : " ") + family;
}
