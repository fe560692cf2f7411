#pragma once
// In-process notifications: posters name an event, observers register for a
// name and/or a sender and get each matching notification, on the posting
// thread or through an operation queue.
//
// - Observers are called in the order they registered.
// - Posting from several threads at once is safe.
// - Removing an observer (cancelling or releasing its token) takes effect at
//   once, from any thread, inside a callback too: a removed observer is not
//   called again, not even by a delivery already queued. A callback that is
//   running on another thread at that moment finishes.

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/PFCancelable.h"
#include "platform/foundation/PFNotification.h"

class PFOperationQueue;

class PFNotificationCenter {
 public:
  using Block = std::function<void(const PFNotification& notification)>;

  // The process's centre. Never destroyed.
  static PFNotificationCenter& defaultCenter();

  PFNotificationCenter();
  ~PFNotificationCenter();
  PFNotificationCenter(const PFNotificationCenter&) = delete;
  PFNotificationCenter& operator=(const PFNotificationCenter&) = delete;

  void postNotification(const PFNotification& notification);
  void postNotificationName(const std::string& name, std::shared_ptr<PFObject> object = nullptr,
                            PFValue::Dictionary userInfo = {});

  // `name` empty: every name. `object` empty: any sender; otherwise only
  // notifications whose object is that very object (identity; the observer
  // holds it weakly). `queue` empty: called synchronously on the posting
  // thread; otherwise each delivery is an operation on that queue, which the
  // registration keeps alive (it must be held by std::shared_ptr).
  // The observer stays until the token is cancelled or released.
  [[nodiscard]] PFCancelableRef addObserverForName(const std::string& name, const std::shared_ptr<PFObject>& object,
                                                   PFOperationQueue* queue, Block block);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};
