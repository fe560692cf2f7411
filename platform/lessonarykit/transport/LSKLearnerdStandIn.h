#pragma once
// The student daemon as this computer sees it. The real one is not part of
// this system, so a task server inside the process stands in for it: every
// request it gets fails with LSK error 39 "The student daemon is not available
// on this computer." unless an answer has been installed for the request's
// class (LSKTaskServiceStandIn). Tests (and a demo) install answers. The
// relay requests are answered from the start, over this computer's relay
// setting (LSKRelayonRequestService).
//
// Main thread.

#include <memory>

#include "platform/lessonarykit/transport/LSKTaskServiceStandIn.h"

class LSKLearnerdStandIn : public LSKTaskServiceStandIn {
 public:
  // The process's one stand-in, made on first use.
  static const std::shared_ptr<LSKLearnerdStandIn>& shared();

  // A stand-in of its own (the process uses shared()).
  LSKLearnerdStandIn();
};
