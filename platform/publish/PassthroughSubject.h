#pragma once
// A publisher that sends what it is given to the subscribers it has at that
// moment. May be sent to from any thread; each subscriber gets the value on
// the sending thread. Values that find a subscriber without demand are
// dropped for that subscriber. A handle: copies share one subject.

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/detail/SubjectCore.h"

namespace pub {

template <class Output, class Failure = Never>
class PassthroughSubject : public AnyPublisher<Output, Failure> {
 public:
  PassthroughSubject() : AnyPublisher<Output, Failure>(std::make_shared<Core>(std::nullopt)) {}

  void send(const Output& value) const { core().send(value); }
  // Ends the stream; later sends do nothing, later subscribers get the completion.
  void sendCompletion(const Completion<Failure>& completion) const { core().sendCompletion(completion); }

 private:
  using Core = detail::SubjectCore<Output, Failure>;
  Core& core() const { return static_cast<Core&>(*this->impl()); }
};

}  // namespace pub
