#pragma once
// The teacher's answers to a student's request to leave a class. Both act on
// the active class only, while the student's device is paired in it: accept
// tells the device to leave and then takes the student out of the course;
// deny tells the device it is no longer asking. Main thread.

#include <memory>
#include <string>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class KXTBatchRemoteTaskOperation;
class MXKStudentDevicePairIdentifier;

class MXKUnenrollRequestOperation : public MXKMentorixTaskOperation {
 public:
  using MXKMentorixTaskOperation::MXKMentorixTaskOperation;

 protected:
  // The course must exist (error 10), hold the student (error 3) and have a
  // paired device of the student in the active class (error 4).
  [[nodiscard]] bool canExecuteRequestOutError(const FWFControlGroupIdentifierRef& course, const std::string& student,
                                               PFErrorRef* error) const;
  // Sends `deviceRequest` to every pair of the student, as one batch.
  void sendToStudentDevices(const std::shared_ptr<KXTTaskRequest>& deviceRequest,
                            const FWFControlGroupIdentifierRef& course, const std::string& student);
  virtual void batchDidFinish(const std::shared_ptr<KXTOperation>& batch) = 0;
  // The batch's error, or else the first failed device's.
  static PFErrorRef batchError(const std::shared_ptr<KXTOperation>& batch);
  void didCancel() override;

  std::shared_ptr<KXTBatchRemoteTaskOperation> batch_;
};

class MXKAcceptRequestToUnenrollOperation : public MXKUnenrollRequestOperation {
 public:
  explicit MXKAcceptRequestToUnenrollOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKUnenrollRequestOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  const std::shared_ptr<KXTBatchRemoteTaskOperation>& leaveControlGroupBatchOperation() const { return batch_; }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void batchDidFinish(const std::shared_ptr<KXTOperation>& batch) override;
};

class MXKDenyRequestToUnenrollOperation : public MXKUnenrollRequestOperation {
 public:
  explicit MXKDenyRequestToUnenrollOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKUnenrollRequestOperation(std::move(request)) {}
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);
  const std::shared_ptr<KXTBatchRemoteTaskOperation>& setRequestingUnenrollmentStateBatchOperation() const {
    return batch_;
  }

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
  void batchDidFinish(const std::shared_ptr<KXTOperation>& batch) override;
};
