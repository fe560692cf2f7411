#pragma once
// A publisher that sends no value and finishes as soon as it is subscribed.

#include "platform/publish/AnyPublisher.h"

namespace pub {

template <class Output, class Failure = Never>
class Empty : public AnyPublisher<Output, Failure> {
 public:
  Empty()
      : AnyPublisher<Output, Failure>(
            std::make_shared<detail::SequencePublisher<Output, Failure>>(std::vector<Output>{}, std::nullopt)) {}
};

}  // namespace pub
