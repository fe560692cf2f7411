#pragma once
// The base of the daemon's agenda request handlers. They work on the one
// agenda store of the process (`MXK::WB()->service<MXKAgendaStore>()`) on
// the main thread and end exactly once: with their result, the store's
// error, or, cancelled while executing, the task framework's error 404 from
// the main queue. A store answer that arrives after the end is dropped; the
// store's file work is not stopped.
//
// A request that reaches runWithRequest unchecked (an in-process caller) is
// checked again there, so a handler only ever works on a request its class
// would have accepted.
//
// Handlers that work on the listed library run once the store has listed
// it. The app keeps the store listing while it shows the library; a client
// that does not (the tool) would otherwise always be answered 51, so such a
// handler keeps the store listing itself and waits for its first list, at
// most kMXKAgendaFirstListingTimeout seconds on the timer primitives.

inline constexpr double kMXKAgendaFirstListingTimeout = 30;

#include <functional>
#include <memory>
#include <vector>

#include "MentorixKit/agenda_store/MXKAgendaRequestValidation.h"
#include "MentorixKit/agenda_store/MXKAgendaStore.h"
#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "platform/lessonarykit/LSKCancelable.h"
#include "platform/publish/AnyCancellable.h"

class MXKAgendaTaskOperation : public MXKMentorixTaskOperation {
 public:
  using MXKMentorixTaskOperation::MXKMentorixTaskOperation;

  static std::shared_ptr<MXKAgendaStore> agendaStore();

 protected:
  void didCancel() override;
  void operationWillFinish() override;

  // The request as a `Request` that passes its handler's checks; otherwise
  // the operation ends with the check's error and the answer is empty.
  template <class Request>
  std::shared_ptr<const Request> acceptedRequest(const std::shared_ptr<KXTTaskRequest>& request) {
    PFErrorRef error;
    if (!mxk_validateAgendaRequest<Request>(request, &error)) {
      endOperationWithError(error);
      return nullptr;
    }
    return std::static_pointer_cast<const Request>(request);
  }

  // Runs `body` on the main thread once the store has listed the library
  // (at once when it has) and while the operation executes; ends with
  // MentorixKit error 51 when no list arrives in time. The store keeps
  // listing for the operation until it ends.
  void whenStoreHasListed(std::function<void()> body);

  // Ends with the result or the error, unless the operation has ended already.
  void endIfExecutingWithResultObject(std::shared_ptr<PFObject> result);
  void endIfExecutingWithError(PFErrorRef error);

  // A store completion that reaches the operation only while it lives and
  // executes: `handle(operation, answer)` is called then, else nothing.
  template <class Self, class Answer, class Handle>
  static auto whileExecuting(const std::shared_ptr<Self>& self, Handle handle) {
    std::weak_ptr<Self> weak = self;
    return [weak, handle = std::move(handle)](Answer answer) {
      auto operation = weak.lock();
      if (!operation || !operation->isExecuting()) return;
      handle(*operation, std::move(answer));
    };
  }
 private:
  void runListedBody();

  std::function<void()> listedBody_;                       // main thread
  std::vector<pub::AnyCancellable> listingSubscriptions_;  // main thread
  LSKCancelableRef firstListingTimer_;                     // main thread
};
