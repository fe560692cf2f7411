#pragma once
// The two sides of a subscription. A publisher hands each subscriber one
// Subscription; the subscriber asks for values with request() and ends the
// stream early with cancel(). The publisher sends at most the requested number
// of values, then at most one completion, and nothing after the completion or
// after the subscriber cancelled.
//
// Ownership: the subscriber holds its subscription and the subscription holds
// the subscriber. A subscriber lets go of its subscription when it receives
// the completion or cancels, which breaks the cycle.

#include <memory>

#include "platform/foundation/PFCancelable.h"
#include "platform/publish/Completion.h"
#include "platform/publish/Demand.h"

namespace pub {

class Subscription : public PFCancelable {
 public:
  // Adds to the outstanding demand. Requesting none is allowed and does nothing.
  virtual void request(Demand demand) = 0;
};
using SubscriptionRef = std::shared_ptr<Subscription>;

template <class Input, class Failure>
class Subscriber {
 public:
  virtual ~Subscriber() = default;
  // Called once, before any other event.
  virtual void receiveSubscription(const SubscriptionRef& subscription) = 0;
  // One value; answers how much more it wants on top of what it asked before.
  virtual Demand receive(const Input& value) = 0;
  virtual void receiveCompletion(const Completion<Failure>& completion) = 0;
};
template <class Input, class Failure>
using SubscriberRef = std::shared_ptr<Subscriber<Input, Failure>>;

}  // namespace pub
