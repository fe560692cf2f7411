#pragma once
// How a stream ends: finished, or failed with a value of its failure type.
// `Never` is the failure type of streams that cannot fail; it has no values.

#include <optional>
#include <utility>

#include "platform/foundation/PFAssert.h"

namespace pub {

struct Never {
  Never() = delete;
};

template <class Failure>
class Completion {
 public:
  static Completion finished() { return Completion(); }
  static Completion failure(Failure error) { return Completion(std::move(error)); }

  bool isFinished() const { return !error_.has_value(); }
  bool isFailure() const { return error_.has_value(); }
  // The failure; asking a finished completion for it is a programming error.
  const Failure& error() const {
    PF_ASSERT(error_.has_value(), "A finished completion has no error");
    return *error_;
  }

 private:
  Completion() = default;
  explicit Completion(Failure error) : error_(std::move(error)) {}
  std::optional<Failure> error_;
};

template <>
class Completion<Never> {
 public:
  static Completion finished() { return Completion(); }
  bool isFinished() const { return true; }
  bool isFailure() const { return false; }
};

}  // namespace pub
