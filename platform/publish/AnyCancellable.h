#pragma once
// A token that cancels what it holds when it is destroyed (or on cancel(),
// whichever comes first, once). Move-only; equal and hashed by identity, so
// tokens can be kept in a vector or an unordered set of their owner.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/foundation/PFCancelable.h"

namespace pub {

class AnyCancellable;
struct AnyCancellableHash {
  std::size_t operator()(const AnyCancellable& c) const;
};
using AnyCancellableSet = std::unordered_set<AnyCancellable, AnyCancellableHash>;

class AnyCancellable {
 public:
  AnyCancellable() = default;
  explicit AnyCancellable(PFCancelableRef cancellable) : box_(std::make_shared<Box>(std::move(cancellable))) {}
  explicit AnyCancellable(std::function<void()> cancel)
      : AnyCancellable(PFMakeExplicitCancelable(std::move(cancel))) {}
  AnyCancellable(AnyCancellable&&) noexcept = default;
  AnyCancellable& operator=(AnyCancellable&& other) noexcept {
    if (this != &other) {
      cancel();
      box_ = std::move(other.box_);
    }
    return *this;
  }
  AnyCancellable(const AnyCancellable&) = delete;
  AnyCancellable& operator=(const AnyCancellable&) = delete;
  ~AnyCancellable() { cancel(); }

  void cancel() const {
    if (box_ && !box_->done.exchange(true)) {
      auto inner = std::move(box_->inner);
      if (inner) inner->cancel();
    }
  }

  void storeIn(std::vector<AnyCancellable>& tokens) && { tokens.push_back(std::move(*this)); }
  void storeIn(AnyCancellableSet& tokens) && { tokens.insert(std::move(*this)); }

  bool operator==(const AnyCancellable& other) const { return box_ == other.box_; }

 private:
  friend struct AnyCancellableHash;
  struct Box {
    explicit Box(PFCancelableRef c) : inner(std::move(c)) {}
    std::atomic<bool> done{false};
    PFCancelableRef inner;
  };
  std::shared_ptr<Box> box_;
};

inline std::size_t AnyCancellableHash::operator()(const AnyCancellable& c) const {
  return std::hash<const void*>()(c.box_.get());
}

}  // namespace pub
