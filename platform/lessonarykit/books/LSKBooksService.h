#pragma once
// The books service of this computer: the books app's books and PDFs and
// their chapters, read in this process. The books app is not part of this
// system, so LSKBooksServiceStandIn (a task server inside the process)
// stands in for its service: every request fails with LSK error 39 "The books
// service is not available on this computer." unless an answer has been
// installed for the request's class (tests and a demo install them).
//
// LSKFetchBooksFromBooksServiceOperation and LSKFetchChaptersFromBooksService-
// Operation each open their own connection to the service, send their
// request and end with its result object (LSKFetchBooksResultObject,
// LSKFetchChaptersResultObject) or its error; a service that does not answer
// within `timeout` seconds of the main loop's clock ends them with LSK error
// 32 (timed out), so nobody waits on it for good. Cancelled, they end with
// the task framework's 404. Main thread.

#include <memory>

#include "platform/kestrix/KXTOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/requests/LSKFetchBooksRequest.h"
#include "platform/lessonarykit/transport/LSKTaskServiceStandIn.h"

class LSKBooksServiceStandIn {
 public:
  // The process's one stand-in, made on first use.
  static const std::shared_ptr<LSKTaskServiceStandIn>& shared();
};

class LSKBooksServiceOperation : public KXTOperation {
 public:
  static constexpr double kDefaultTimeout = 15;

  bool startsOnMainThread() const override { return true; }
  const std::shared_ptr<KXTTaskRequest>& request() const { return request_; }

 protected:
  LSKBooksServiceOperation(std::shared_ptr<KXTTaskRequest> request, double timeout)
      : request_(std::move(request)), timeout_(timeout) {}
  void main() override;
  void didCancel() override;
  void operationWillFinish() override;

 private:
  void remoteOperationDidFinish(const std::shared_ptr<KXTOperation>& operation);

  std::shared_ptr<KXTTaskRequest> request_;
  double timeout_;
  std::shared_ptr<KXTTaskClient> client_;
  std::shared_ptr<KXTOperation> remote_;
  PFCancelableRef timer_;
};

class LSKFetchBooksFromBooksServiceOperation : public LSKBooksServiceOperation {
 public:
  explicit LSKFetchBooksFromBooksServiceOperation(std::shared_ptr<LSKFetchBooksRequest> request,
                                                  double timeout = kDefaultTimeout)
      : LSKBooksServiceOperation(std::move(request), timeout) {}
};

class LSKFetchChaptersFromBooksServiceOperation : public LSKBooksServiceOperation {
 public:
  explicit LSKFetchChaptersFromBooksServiceOperation(std::shared_ptr<LSKFetchChaptersRequest> request,
                                                     double timeout = kDefaultTimeout)
      : LSKBooksServiceOperation(std::move(request), timeout) {}
};
