#pragma once
// A subject that holds a current value: a new subscriber receives it first,
// as soon as it has demand; sending stores the value, then sends it. A
// subscriber that had no demand when values were sent gets the latest one
// when demand returns. May be sent to from any thread. A handle: copies share
// one subject.

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/detail/SubjectCore.h"

namespace pub {

template <class Output, class Failure = Never>
class CurrentValueSubject : public AnyPublisher<Output, Failure> {
 public:
  explicit CurrentValueSubject(Output initial)
      : AnyPublisher<Output, Failure>(std::make_shared<Core>(std::optional<Output>(std::move(initial)))) {}

  Output value() const { return core().currentValue(); }
  void setValue(const Output& value) const { send(value); }
  void send(const Output& value) const { core().send(value); }
  void sendCompletion(const Completion<Failure>& completion) const { core().sendCompletion(completion); }

 private:
  using Core = detail::SubjectCore<Output, Failure>;
  Core& core() const { return static_cast<Core&>(*this->impl()); }
};

}  // namespace pub
