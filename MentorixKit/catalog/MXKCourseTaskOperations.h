#pragma once
// The daemon's handlers of the course and teacher requests. Each validates
// its request before it is made, runs on the main thread against the
// daemon's catalog controller or class session, and ends exactly once.

#include <memory>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/foundation/PFCancelable.h"

#define MXK_CATALOG_TASK_OPERATION_BODY(Name)                                                 \
 public:                                                                                     \
  explicit Name(std::shared_ptr<KXTTaskRequest> request) : MXKMentorixTaskOperation(std::move(request)) {} \
  static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error); \
                                                                                             \
 protected:                                                                                  \
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;

// MXKFetchCoursesRequest or LSKFetchCoursesRequest.
class MXKFetchCoursesOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchCoursesOperation)
};

class MXKCreateCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKCreateCourseOperation)
};

// A course that may not be modified keeps its name, description, background,
// mascot and teachers; only its subtitle may change.
class MXKUpdateCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKUpdateCourseOperation)
};

class MXKDeleteCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKDeleteCourseOperation)
};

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
};

class MXKSetMentorixOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKSetMentorixOperation)
};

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

// Adds students to a course as a set: members already there stay once.
class MXKAddStudentsToCourseOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKAddStudentsToCourseOperation)
};

class MXKWaitForVSMConfigurationToPopulateOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKWaitForVSMConfigurationToPopulateOperation)
 protected:
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void checkIfVSMDataIsPopulated();
  std::shared_ptr<class MXKCourseCatalogController> catalogController_;
  PFCancelableRef observation_;
};

// Not backed by the school directory: LessonaryKit error 12.
class MXKFetchVSMLocationsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKFetchVSMLocationsOperation)
};

// Looks students up in the school directory.
class MXKLookupStudentsOperation : public MXKMentorixTaskOperation {
  MXK_CATALOG_TASK_OPERATION_BODY(MXKLookupStudentsOperation)
};
