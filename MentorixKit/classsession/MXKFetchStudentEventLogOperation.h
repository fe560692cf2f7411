#pragma once
// Answers one pair's event log in a course: all its stored logs merged onto
// the teacher's clock (none when the pair has no records). Only the active
// course has records, since the store is emptied at every change of it.

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"

class MXKFetchStudentEventLogOperation : public MXKMentorixTaskOperation {
 public:
  explicit MXKFetchStudentEventLogOperation(std::shared_ptr<KXTTaskRequest> request)
      : MXKMentorixTaskOperation(std::move(request)) {}
  // The class, then the course and the pair.
  [[nodiscard]] static bool validateRequest(const std::shared_ptr<KXTTaskRequest>& request, PFErrorRef* error);

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>& request) override;
};
