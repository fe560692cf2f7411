/*
 * A task result that carries one integer, the student's decision, back to the side that sent the
 * request.
 */
#pragma once
// The student's answer to a remote connection request.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/PFFields.h"
#include "platform/kestrix/KXTTaskResultObject.h"

class LSKRemoteConnectionResultObject : public KXTTaskResultObject {
 public:
  LSKRemoteConnectionResultObject() = default;
  PF_CODED_FIELDS(LSKRemoteConnectionResultObject)

 public:
  // An LSKRemoteConnectionResponse value.
  std::int64_t response() const { return response_; }
  void setResponse(std::int64_t value) { response_ = value; }

  enum LSKRemoteConnectionResponse : std::int64_t { NoDecision = 0, Declined = 1, Accepted = 2 };
  std::string description() const override;

 private:
  // Starts at NoDecision (0), so an answer reads as undecided until setResponse is called.
  std::int64_t response_ = 0;
};
