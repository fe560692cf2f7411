#pragma once
// Drops one device's online connection (the device is told LessonaryKit
// error 130) and ends at once, without waiting for the connection to
// close; an identifier with no connection changes nothing.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

class MXKDisconnectDeviceOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKDisconnectDeviceOperation)
};
