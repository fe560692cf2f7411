#pragma once
// The daemon's handlers of the active-class requests: which course is the
// active class, and making one the active class.

#include <memory>

#include "MentorixKit/catalog/MXKCatalogTaskOperationBody.h"

// MXKFetchActiveControlGroupIdentifierRequest or its LessonaryKit twin.
class MXKFetchActiveCourseIdentifierOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchActiveCourseIdentifierOperation)
};

// Lets a running access-list update of the teacher identity finish first,
// so the class starts with an identity the daemon may use.
class MXKSetActiveCourseIdentifierOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKSetActiveCourseIdentifierOperation)
 protected:
  void didCancel() override;

 private:
  void setActiveCourse();
  std::shared_ptr<KXTOperation> waitForACLToFinishUpdatingOperation_;
};
