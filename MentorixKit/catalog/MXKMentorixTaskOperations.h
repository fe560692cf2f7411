#pragma once
// The daemon's handlers of the teacher requests: the teachers of one course
// (or of all) with the current teacher, and changing the current teacher's
// record.

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"
#include "platform/foundation/PFCancelable.h"

// Waits until the school directory's data has arrived, then answers the
// teachers of one course (or of all) and the current teacher.
class MXKFetchMentorixsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchMentorixsOperation)
 protected:
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void checkIfReady();
  bool observing_ = false;
  PFCancelableRef observation_;
  PFCancelableRef timeout_;
};

class MXKSetMentorixOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKSetMentorixOperation)
};
