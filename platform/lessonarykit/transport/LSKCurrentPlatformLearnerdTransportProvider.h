#pragma once
// Connects to the student daemon of this computer. That daemon is outside
// this system; the transport leads to the in-process stand-in
// (LSKLearnerdStandIn), which answers what it has been given answers for and
// refuses the rest as not available.

#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class LSKCurrentPlatformLearnerdTransportProvider : public PFObject, public LSKTransportProviding {
 public:
  LSKCurrentPlatformLearnerdTransportProvider() = default;

  // A new connection to the stand-in each time.
  void fetchTransportWithCompletion(Completion completion) override;
};
