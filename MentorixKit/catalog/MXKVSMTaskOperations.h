#pragma once
// The daemon's handlers of the school-directory requests: waiting for its
// data, its locations, and looking its students up.

#include <memory>

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"
#include "platform/foundation/PFCancelable.h"

class MXKWaitForVSMConfigurationToPopulateOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKWaitForVSMConfigurationToPopulateOperation)
 protected:
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void checkIfVSMDataIsPopulated();
  std::shared_ptr<class MXKCourseCatalogController> catalogController_;
  PFCancelableRef observation_;
  PFCancelableRef timeout_;
};

// The sites where directory classes may be made; not backed by the school
// directory: LessonaryKit error 12.
class MXKFetchVSMLocationsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchVSMLocationsOperation)
};

// Looks students up in the school directory; error 46 without one.
class MXKLookupStudentsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKLookupStudentsOperation)
 protected:
  void didCancel() override;
};
