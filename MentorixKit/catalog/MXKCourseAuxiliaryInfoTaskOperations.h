#pragma once
// The daemon's handlers of a course's display settings and of the device
// groups a configuration profile brought.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKFetchDeviceGroupsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchDeviceGroupsOperation)
};

// Answers a course's display settings, storing the defaults on first read.
class MXKFetchCourseAuxiliaryInfoOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchCourseAuxiliaryInfoOperation)
};

class MXKUpdateCourseAuxiliaryInfoOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKUpdateCourseAuxiliaryInfoOperation)
};
