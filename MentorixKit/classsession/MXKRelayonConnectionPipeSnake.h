#pragma once
// Readies the relay path to a student who is connecting: sends the student's
// account a fire-and-forget "flush" message from the teacher's account, so
// that what the relay holds for the pair moves on. A failure is only logged.
// Main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "MentorixKit/classsession/MXKRelayonRequirements.h"
#include "platform/foundation/PFObject.h"

class MXKRelayonConnectionPipeSnake : public PFObject {
 public:
  static constexpr const char* kFlushMessage = "flush";

  explicit MXKRelayonConnectionPipeSnake(std::shared_ptr<MXKRelayonRequirements> requirements);
  const std::shared_ptr<MXKRelayonRequirements>& requirements() const { return requirements_; }

  // Nothing without the teacher's account or the student's.
  void unclogConnectionToConnectingStudentWithIdentifier(const std::string& studentIdentifier);

  std::size_t pendingSendCount() const { return sends_.size(); }

 private:
  std::shared_ptr<MXKRelayonRequirements> requirements_;
  std::uint64_t nextSend_ = 0;
  std::map<std::uint64_t, PFCancelableRef> sends_;
};
