#pragma once
// Transports to the teacher daemon of this very process: each fetch makes a
// connected in-process pair and hands one end to the daemon (made if
// needed) as an admin transport. It never fails.

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/LSKTransportProviding.h"

class MXKLocalMentorixdTransportProvider : public PFObject, public LSKTransportProviding {
 public:
  void fetchTransportWithCompletion(Completion completion) override;
};
