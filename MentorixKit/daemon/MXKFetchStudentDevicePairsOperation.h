#pragma once
// The student devices paired in a class. Pairing lives in the class session,
// which pairs devices only in the active class: a class that is not active
// has none, an empty list. The active class's pairs are not served yet.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKFetchStudentDevicePairsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchStudentDevicePairsOperation)
};
