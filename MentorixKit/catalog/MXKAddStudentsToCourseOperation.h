#pragma once
// The daemon's handler that enrols students in a course.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

// Adds students to a course as a set: members already there stay once.
class MXKAddStudentsToCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKAddStudentsToCourseOperation)
};
