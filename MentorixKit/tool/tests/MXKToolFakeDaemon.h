#pragma once
// A stand-in teacher daemon for tool tests that need answers the process's
// real daemon cannot give (a directory of any size, errors on a chosen page,
// student devices): a task server whose requests are answered by handlers
// chosen by request class. Requests without a handler are refused as not
// implemented. Every request that arrives is kept. Also the transport
// provider that connects the tool to it. Main thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MentorixKit/protocol/MXKMentorixTaskOperation.h"
#include "MentorixKit/tool/tests/MXKToolTestSupport.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTError.h"
#include "platform/kestrix/KXTRemoteTransport.h"
#include "platform/kestrix/KXTTaskServer.h"
#include "platform/kestrix/KXTTaskServerDelegate.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"

class MXKFakeDaemonTask : public MXKMentorixTaskOperation {
 public:
  // Ends the task (or leaves it running, for a search session).
  using Handler = std::function<void(MXKFakeDaemonTask& task)>;
  MXKFakeDaemonTask(std::shared_ptr<KXTTaskRequest> request, Handler handler)
      : MXKMentorixTaskOperation(std::move(request)), handler_(std::move(handler)) {}

 protected:
  void runWithRequest(const std::shared_ptr<KXTTaskRequest>&) override { handler_(*this); }
  void didCancel() override {
    auto self = sharedAs<MXKFakeDaemonTask>();
    PFRunLoop::main().performBlock([self] {
      if (self->isExecuting()) self->endOperationWithError(KXTErrorWithCodeAndUserInfo(KXTErrorCancelled));
    });
  }

 private:
  Handler handler_;
};

class MXKFakeDaemon : public PFObject, public KXTTaskServerDelegate, public LSKTransportProviding {
 public:
  static std::shared_ptr<MXKFakeDaemon> make() {
    auto daemon = std::make_shared<MXKFakeDaemon>();
    daemon->server_->setDelegate(daemon);
    return daemon;
  }
  ~MXKFakeDaemon() override { server_->invalidate(); }

  void on(const std::string& requestClassName, MXKFakeDaemonTask::Handler handler) {
    handlers_[requestClassName] = std::move(handler);
  }
  const std::vector<std::shared_ptr<KXTTaskRequest>>& received() const { return received_; }
  std::vector<std::string> receivedClassNames() const {
    std::vector<std::string> names;
    for (const auto& request : received_) names.push_back(request->className());
    return names;
  }

  // `whileRunning` as with MXKToolTest::run: asked on every turn of the
  // main loop during the run until it answers true. `standardInput` is what
  // the command reads as its standard input.
  MXKToolRun run(const LSKToolArgumentList& commandLine,
                 std::function<bool(LSKToolHost& host)> whileRunning = nullptr, std::string standardInput = {}) {
    auto self = sharedAs<MXKFakeDaemon>();
    auto sink = std::make_shared<LSKToolCapturingOutputSink>();
    sink->setStandardInput(std::move(standardInput));
    auto previous = LSKToolSetOutputSink(sink);
    auto host = std::make_shared<LSKToolHost>(self);
    auto done = std::make_shared<bool>(false);
    if (whileRunning) poll(host, whileRunning, done);
    MXKToolRun result;
    result.status = host->runWithArguments(commandLine, 10.0);
    *done = true;
    LSKToolSetOutputSink(previous);
    result.standardOutput = sink->standardOutput();
    result.standardError = sink->standardError();
    return result;
  }

  std::shared_ptr<KXTTaskOperation> serverClientSessionOperationForRequest(const std::shared_ptr<KXTTaskServer>&,
                                                                           const std::shared_ptr<KXTTaskSession>&,
                                                                           const std::shared_ptr<KXTTaskRequest>& request,
                                                                           PFErrorRef* error) override {
    received_.push_back(request);
    auto handler = handlers_.find(request->className());
    if (handler == handlers_.end()) {
      PFSetError(error, KXTErrorWithCodeAndUserInfo(KXTErrorNoHandler,
                                                    {{PFLocalizedDescriptionKey, "The operation is not implemented."}}));
      return nullptr;
    }
    return std::make_shared<MXKFakeDaemonTask>(request, handler->second);
  }

  void fetchTransportWithCompletion(Completion completion) override {
    auto weakSelf = weakAs<MXKFakeDaemon>();
    PFRunLoop::main().performBlock([weakSelf, completion = std::move(completion)] {
      auto self = weakSelf.lock();
      if (!self) return completion(nullptr, KXTErrorWithCodeAndUserInfo(KXTErrorConnectionLost));
      std::shared_ptr<KXTTransport> clientEnd;
      std::shared_ptr<KXTTransport> serverEnd;
      KXTRemoteTransport::createRemoteTransportPairWithTransportAndTransport(&clientEnd, &serverEnd);
      self->server_->connectWithClientTransport(serverEnd);
      completion(clientEnd, nullptr);
    });
  }

 private:
  static void poll(const std::shared_ptr<LSKToolHost>& host, const std::function<bool(LSKToolHost&)>& step,
                   const std::shared_ptr<bool>& done) {
    PFRunLoop::main().performBlock([weak = std::weak_ptr<LSKToolHost>(host), step, done] {
      auto strong = weak.lock();
      if (!strong || *done) return;
      if (!step(*strong)) poll(strong, step, done);
    });
  }

  std::shared_ptr<KXTTaskServer> server_ = std::make_shared<KXTTaskServer>();
  std::map<std::string, MXKFakeDaemonTask::Handler> handlers_;
  std::vector<std::shared_ptr<KXTTaskRequest>> received_;
};
