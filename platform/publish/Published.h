#pragma once
// A published property: a stored value whose publisher gives a new
// subscriber the current value at once (as soon as it has demand) and then
// every new value. A new value reaches the subscribers BEFORE the property
// holds it, so a subscriber that reads the property while it handles the new
// value still reads the old one. Never fails, never finishes.
//
//   class Model { public: const int& count() const { return count_.value(); }
//                 void setCount(int v) { count_.set(v); }
//                 pub::AnyPublisher<int> countPublisher() const { return count_.publisher(); }
//                 private: pub::Published<int> count_{0}; };
//
// The property is written on one thread at a time, its owner's (the main
// thread for view models); value() is read there. Subscribing works from any
// thread.

#include "platform/publish/AnyPublisher.h"
#include "platform/publish/detail/SubjectCore.h"

namespace pub {

template <class T>
class Published {
 public:
  explicit Published(T initial) : core_(std::make_shared<Core>(std::optional<T>(std::move(initial)))) {}
  Published(const Published&) = delete;
  Published& operator=(const Published&) = delete;

  const T& value() const { return core_->currentValueReference(); }
  void set(const T& value) { core_->send(value, Core::Order::sendThenStore); }
  // Changes a copy of the value, then sets it; a `change` that throws leaves
  // the property as it was and sends nothing.
  template <class Fn>
  void modify(Fn change) {
    T copy = value();
    change(copy);
    set(copy);
  }

  AnyPublisher<T, Never> publisher() const { return AnyPublisher<T, Never>(core_); }

 private:
  template <class O, class F>
  friend class AnyPublisher;
  using Core = detail::SubjectCore<T, Never>;
  std::shared_ptr<Core> core_;
};

template <class O, class F>
AnyCancellable AnyPublisher<O, F>::assignTo(Published<O>& property) const
  requires std::is_same_v<F, Never>
{
  std::weak_ptr<typename Published<O>::Core> weak = property.core_;
  return sink([weak](const O& value) {
    if (auto core = weak.lock()) core->send(value, Published<O>::Core::Order::sendThenStore);
  });
}

}  // namespace pub
