#pragma once
// Gathers the all-courses content in the app: the courses, then their
// teachers, then (for a school-directory catalog) the locations, one request
// after the other through a request performer (the daemon proxy). The first
// failing step ends it with that step's error. Ends with an
// MXKAllCoursesContent. Steps run on the main thread.

#include <memory>

#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"

class LSKRequestPerformingProtocol;
class MXKFetchCoursesResultObject;
class MXKFetchMentorixsResultObject;
class MXKFetchVSMLocationsResultObject;

class MXKFetchAllCoursesContentOperation : public KXTOperation {
 public:
  explicit MXKFetchAllCoursesContentOperation(std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer);

  const std::shared_ptr<LSKRequestPerformingProtocol>& requestPerformer() const { return requestPerformer_; }

 protected:
  void main() override;
  void didCancel() override;

 private:
  void fetchCourses();
  void fetchCoursesOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchMentorixs();
  void fetchMentorixsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  void fetchLocations();
  void fetchLocationsOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);
  bool needsLocationFetch() const;
  void compileResults();

  // Makes the step's operation, sends its finish to `receiver`, enqueues it.
  std::shared_ptr<KXTRemoteTaskOperation> startStep(
      std::shared_ptr<KXTTaskRequest> request,
      void (MXKFetchAllCoursesContentOperation::*receiver)(const std::shared_ptr<KXTOperation>&));

  std::shared_ptr<LSKRequestPerformingProtocol> requestPerformer_;
  std::shared_ptr<KXTRemoteTaskOperation> fetchCoursesOperation_;
  std::shared_ptr<MXKFetchCoursesResultObject> fetchCoursesResult_;
  std::shared_ptr<KXTRemoteTaskOperation> fetchMentorixsOperation_;
  std::shared_ptr<MXKFetchMentorixsResultObject> fetchMentorixsResult_;
  std::shared_ptr<KXTRemoteTaskOperation> fetchLocationsOperation_;
  std::shared_ptr<MXKFetchVSMLocationsResultObject> fetchLocationsResult_;
};
