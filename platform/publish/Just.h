#pragma once
// A publisher that sends one value (once the subscriber asks), then finishes.

#include "platform/publish/AnyPublisher.h"

namespace pub {

template <class Output>
class Just : public AnyPublisher<Output, Never> {
 public:
  explicit Just(Output value)
      : AnyPublisher<Output, Never>(std::make_shared<detail::SequencePublisher<Output, Never>>(
            std::vector<Output>{std::move(value)}, std::nullopt)) {}
};

}  // namespace pub
