#pragma once
// A property that publishes each new value AFTER storing it, so a subscriber
// reading the property while it handles the value already reads the new one.
// A subscriber receives only values stored after it subscribed (no replay),
// and every write is sent, also of an equal value. Values go out on the
// writing thread.

#include <optional>

#include "platform/publish/PassthroughSubject.h"

namespace pub {

template <class Value>
class PostPublished {
 public:
  explicit PostPublished(Value initial) : value_(std::move(initial)) {}
  PostPublished(const PostPublished&) = delete;
  PostPublished& operator=(const PostPublished&) = delete;

  const Value& value() const { return value_; }
  void set(Value value) {
    value_ = std::move(value);
    didChangeSubject_.send(value_);
  }
  // Changes the value in place, then sends once; a `change` that throws
  // sends nothing.
  template <class Fn>
  void modify(Fn change) {
    change(value_);
    didChangeSubject_.send(value_);
  }

  // Made from the subject on first read and kept: every read answers the
  // same publisher until one is assigned with setPublisher().
  AnyPublisher<Value, Never> publisher() {
    if (!projected_) projected_ = didChangeSubject_.eraseToAnyPublisher();
    return projected_;
  }
  void setPublisher(AnyPublisher<Value, Never> publisher) { projected_ = std::move(publisher); }

  const PassthroughSubject<Value, Never>& didChangeSubject() const { return didChangeSubject_; }

 private:
  AnyPublisher<Value, Never> projected_;
  PassthroughSubject<Value, Never> didChangeSubject_;
  Value value_;
};

}  // namespace pub
