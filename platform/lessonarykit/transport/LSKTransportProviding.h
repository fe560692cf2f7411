#pragma once
// A source of transports to one task server (a daemon, a service).

#include <functional>

#include "platform/foundation/PFError.h"
#include "platform/kestrix/KXTTransport.h"

class LSKTransportProviding {
 public:
  // Exactly one of the two is set.
  using Completion = std::function<void(KXTTransportRef transport, PFErrorRef error)>;

  virtual ~LSKTransportProviding() = default;
  // Calls `completion` once, on the main thread and never within this call,
  // with a connected transport or the reason there is none. Any thread.
  virtual void fetchTransportWithCompletion(Completion completion) = 0;
};
