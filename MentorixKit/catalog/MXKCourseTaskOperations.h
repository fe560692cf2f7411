#pragma once
// The daemon's handlers of the course requests: fetch, create, update and
// delete. Each validates its request before it is made, runs on the main
// thread against the daemon's catalog controller, and ends exactly once.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

// MXKFetchCoursesRequest or LSKFetchCoursesRequest.
class MXKFetchCoursesOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchCoursesOperation)
};

class MXKCreateCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKCreateCourseOperation)
};

// A course that may not be modified keeps its name, description, background
// and mascot; its subtitle and teachers may change.
class MXKUpdateCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKUpdateCourseOperation)
};

class MXKDeleteCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKDeleteCourseOperation)
};
