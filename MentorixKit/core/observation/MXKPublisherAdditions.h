#pragma once
// Operators added to every publisher, built from the library's own.

#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/CurrentValueSubject.h"
#include "platform/publish/Empty.h"

// One value with the value before it (none for the first).
template <class T>
struct MXKValueWithPrevious {
  std::optional<T> oldValue;
  T currentValue;
  bool operator==(const MXKValueWithPrevious&) const = default;
};

// Values a, b, c give (none, a), (a, b), (b, c).
template <class P>
auto mxk_withPrevious(const P& publisher) {
  using T = typename P::OutputType;
  using F = typename P::FailureType;
  using Pair = MXKValueWithPrevious<T>;
  return pub::AnyPublisher<T, F>(publisher)
      .template scan<std::optional<Pair>>(std::nullopt,
                                          [](const std::optional<Pair>& last, const T& value) {
                                            return std::optional<Pair>(Pair{
                                                last ? std::optional<T>(last->currentValue) : std::nullopt, value});
                                          })
      .compactMap([](const std::optional<Pair>& pair) { return pair; });
}

// `initial` first, then the publisher's values; finishes or fails with it.
template <class P>
auto mxk_withInitial(const P& publisher, typename P::OutputType initial) {
  using T = typename P::OutputType;
  using F = typename P::FailureType;
  // A one-value publisher that can fail like the receiver, merged with it.
  return pub::Empty<T, F>().prepend(std::move(initial)).merge(pub::AnyPublisher<T, F>(publisher));
}

// Gives each value to `body`, then passes it on unchanged.
template <class P>
auto mxk_passthrough(const P& publisher, std::function<void(const typename P::OutputType&)> body) {
  using T = typename P::OutputType;
  return pub::AnyPublisher<T, typename P::FailureType>(publisher).map([body = std::move(body)](const T& value) {
    body(value);
    return value;
  });
}

// The library's combineLatest with `other`; without it, every value of the
// publisher is paired with `defaultValue`.
template <class P, class U>
auto mxk_combineLatest(const P& publisher, const pub::AnyPublisher<U, typename P::FailureType>& other,
                       U defaultValue) {
  using F = typename P::FailureType;
  pub::AnyPublisher<typename P::OutputType, F> self(publisher);
  if (other) return self.combineLatest(other);
  return self.combineLatest(pub::CurrentValueSubject<U, F>(std::move(defaultValue)));
}
