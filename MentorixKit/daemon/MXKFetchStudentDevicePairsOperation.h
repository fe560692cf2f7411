#pragma once
// The student devices paired in a class, in the class session's order.
// Pairing lives in the class session, which pairs devices only in the
// active class: another class has none, an empty list; an unknown class is
// error 10. A request of another class, or without a course, is refused
// with the task framework's error 2.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKFetchStudentDevicePairsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchStudentDevicePairsOperation)
};
