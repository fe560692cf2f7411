#pragma once
// The daemon's handlers of the student and group requests. Main thread;
// each ends exactly once.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKFetchStudentsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchStudentsOperation)
};

// Checks every student before it removes any, so a refusal changes nothing.
class MXKDeleteStudentsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKDeleteStudentsOperation)
};

class MXKFetchStudentGroupsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchStudentGroupsOperation)
};

class MXKCreateStudentGroupOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKCreateStudentGroupOperation)
};

// Replaces a stored group; the group stays in its course and keeps only
// members of that course.
class MXKUpdateStudentGroupOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKUpdateStudentGroupOperation)
};

class MXKDeleteStudentGroupOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKDeleteStudentGroupOperation)
};
