#pragma once
// A publisher that fails with the given error as soon as it is subscribed.

#include "platform/publish/AnyPublisher.h"

namespace pub {

template <class Output, class Failure>
class Fail : public AnyPublisher<Output, Failure> {
 public:
  explicit Fail(Failure error)
      : AnyPublisher<Output, Failure>(std::make_shared<detail::SequencePublisher<Output, Failure>>(
            std::vector<Output>{}, std::optional<Failure>(std::move(error)))) {}
};

}  // namespace pub
