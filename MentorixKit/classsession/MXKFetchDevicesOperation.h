#pragma once
// The devices of every online connection followed by the placeholders of
// students still authorizing; with identifiers given, only those devices,
// in the same order.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKFetchDevicesOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchDevicesOperation)
};
