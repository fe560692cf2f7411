#include "platform/lessonarykit/cli/LSKToolHost.h"

#include <algorithm>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"
#include "platform/lessonarykit/cli/LSKToolRegistry.h"
#include "platform/kestrix/KXTError.h"
#include "platform/lessonarykit/cli/LSKToolTree.h"

// Passes texts to the sink that was current when the run started and turns
// an exit into the end of the run.
class LSKToolHost::RunSink : public LSKToolOutputSink {
 public:
  RunSink(std::shared_ptr<LSKToolOutputSink> next, LSKToolHost& host) : next_(std::move(next)), host_(host) {}
  void writeStandardOutput(std::string_view text) override { next_->writeStandardOutput(text); }
  void writeStandardError(std::string_view text) override { next_->writeStandardError(text); }
  void exit(int status) override { host_.end(status); }
  std::optional<std::string> readStandardInput(std::size_t maximumBytes) override {
    return next_->readStandardInput(maximumBytes);
  }
  bool standardOutputIsTerminal() const override { return next_->standardOutputIsTerminal(); }
  const std::shared_ptr<LSKToolOutputSink>& next() const { return next_; }

 private:
  std::shared_ptr<LSKToolOutputSink> next_;
  LSKToolHost& host_;
};

LSKToolHost::LSKToolHost(std::shared_ptr<LSKTransportProviding> transportProvider, std::string toolName)
    : transportProvider_(std::move(transportProvider)), toolName_(std::move(toolName)) {
  PF_PARAMETER_ASSERT(transportProvider_ != nullptr);
}

LSKToolHost::~LSKToolHost() {
  if (client_) client_->invalidate();
}

int LSKToolHost::runWithArguments(const LSKToolArgumentList& commandLine, std::optional<double> timeoutSeconds) {
  PF_ASSERT_MAIN_THREAD();
  PF_ASSERT(!command_ && !status_, "%@ runs one command line", className());
  if (!version_.empty() && commandLine == LSKToolArgumentList{"--version"}) {
    LSKToolLog("%@ %@", toolName_, version_);
    return 0;
  }
  const auto tree = LSKToolTree::fromRegistry();
  const auto resolution = tree.resolve(commandLine);
  switch (resolution.kind) {
    case LSKToolTree::Resolution::Kind::Listing:
      LSKToolCurrentOutputSink()->writeStandardOutput(tree.listing(*resolution.area, toolName_));
      return 0;
    case LSKToolTree::Resolution::Kind::Unknown:
      reportUnknownWord(tree, resolution);
      return LSKToolUsageErrorStatus;
    case LSKToolTree::Resolution::Kind::Usage:
      // Asked for: standard output, and nothing is sent.
      LSKToolCurrentOutputSink()->writeStandardOutput(tree.usage(*resolution.command, toolName_));
      return 0;
    case LSKToolTree::Resolution::Kind::Command:
      break;
  }

  command_ = resolution.command->make();
  command_->setDelegate(std::static_pointer_cast<LSKToolCommandDelegate>(sharedAs<LSKToolHost>()));
  arguments_ = resolution.arguments;
  // A command that prints no JSON refuses the option as any other it does
  // not read, rather than taking it for a word or ignoring it.
  std::optional<std::string> unreadJSONOption;
  if (!command_->argumentsAskForJSON({"-json"})) {
    const auto json = std::find_if(arguments_.begin(), arguments_.end(),
                                   [](const std::string& word) { return word == "--json" || word == "-json"; });
    if (json != arguments_.end()) unreadJSONOption = *json;
  }
  lsk_normalizeOptionSpellings(arguments_);
  auto sink = std::make_shared<RunSink>(LSKToolCurrentOutputSink(), *this);
  LSKToolSetOutputSink(sink);

  // Arguments that do not fit are told before anything waits on the daemon.
  if (unreadJSONOption)
    command_->endWithUsageError("unknown option '" + *unreadJSONOption + "'");
  else
    command_->checkArguments(arguments_);
  if (!status_) connect();
  const auto ended = [this] { return status_.has_value(); };
  if (timeoutSeconds) {
    if (!PFRunLoop::main().runUntil(ended, *timeoutSeconds)) {
      LSKToolLogError("Error: The command did not end within %@ seconds.", *timeoutSeconds);
      status_ = -1;
    }
  } else {
    while (!ended()) PFRunLoop::main().runUntil(ended, 3600.0);
  }

  // Whatever still runs belongs to this run: cancel it and drop the
  // connection, so the daemon releases what the command held.
  command_->cancelRunningOperation();
  if (client_) {
    client_->setDelegate({});
    client_->invalidate();
  }
  LSKToolSetOutputSink(sink->next());
  return *status_;
}

void LSKToolHost::connect() {
  auto weakSelf = weakAs<LSKToolHost>();
  transportProvider_->fetchTransportWithCompletion([weakSelf](KXTTransportRef transport, PFErrorRef error) {
    auto self = weakSelf.lock();
    if (!self || self->status_) return;
    if (!transport) {
      self->reportConnectionFailure(error, "No connection to the teacher daemon.");
      return self->end(1);
    }
    self->client_ = std::make_shared<KXTTaskClient>();
    self->client_->setDelegate(std::static_pointer_cast<KXTTaskClientDelegate>(self));
    self->client_->connectWithTransport(transport);
  });
}

void LSKToolHost::clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) {
  if (started_ || status_ || client != client_) return;
  started_ = true;
  command_->runWithClientArguments(client_, arguments_);
}

void LSKToolHost::clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) {
  // Once the command runs, its operations end with the lost connection and
  // report it themselves.
  if (started_ || status_ || client != client_) return;
  // Lost before the daemon's welcome: whatever took the connection (the
  // service manager holding the socket) started a daemon that ended before
  // serving it; the daemon's log says why.
  if (KXTIsErrorWithCode(error, KXTErrorConnectionLost)) {
    command_->setPrintJSON(command_->argumentsAskForJSON(arguments_));
    command_->reportErrorWithMessage(
        error, "The teacher daemon closed the connection before answering: it refused to start or failed while "
               "starting. Its log says why: \"journalctl --user -u mentorixd-varnix\" when the service manager "
               "started it, else its standard error.");
  } else {
    reportConnectionFailure(error, "The teacher daemon closed the connection.");
  }
  end(1);
}

std::shared_ptr<LSKToolCommand> LSKToolHost::toolCommandCommandFromArgumentsRemainingArguments(
    LSKToolCommand&, const LSKToolArgumentList& arguments, LSKToolArgumentList* remainingArguments) {
  if (arguments.empty()) return nullptr;
  const auto* description = LSKToolDeviceCommandDescriptionForName(arguments.front());
  if (!description) return nullptr;
  auto command = description->make();
  command->setDelegate(std::static_pointer_cast<LSKToolCommandDelegate>(sharedAs<LSKToolHost>()));
  if (remainingArguments) remainingArguments->assign(arguments.begin() + 1, arguments.end());
  return command;
}

void LSKToolHost::reportUnknownWord(const LSKToolTree& tree, const LSKToolTree::Resolution& resolution) const {
  std::string nearest;
  const auto suggestions = tree.suggestions(*resolution.area, resolution.unknownWord);
  for (std::size_t i = 0; i < suggestions.size(); ++i) {
    nearest += i == 0 ? " Did you mean " : (i + 1 == suggestions.size() ? " or " : ", ");
    nearest += "\"" + suggestions[i] + "\"";
  }
  if (!nearest.empty()) nearest += "?";
  if (!resolution.unknownWord.empty() && resolution.unknownWord.front() == '-')
    LSKToolLogError("Unknown option \"%@\".", resolution.unknownWord);
  else
    LSKToolLogError("Unknown area or command \"%@\".%@", resolution.unknownWord, nearest);
  // The level's usage line only: the whole listing buries the suggestion.
  const auto usage = tree.shortUsage(*resolution.area, toolName_);
  LSKToolCurrentOutputSink()->writeStandardError(usage);
  LSKToolLogError("Run \"%@ help\" for the list.", tree.typedPath(*resolution.area, toolName_));
}

void LSKToolHost::reportConnectionFailure(const PFErrorRef& error, const std::string& fallback) {
  command_->setPrintJSON(command_->argumentsAskForJSON(arguments_));
  std::string message = fallback;
  if (error) {
    message = error->localizedDescription();
    // Where the tool looked and how to start what it looked for.
    if (const auto suggestion = error->localizedRecoverySuggestion(); !suggestion.empty()) message += " " + suggestion;
  }
  command_->reportErrorWithMessage(error, message);
}

void LSKToolHost::interrupt() {
  if (status_) return;
  ++interrupts_;
  if (interrupts_ == 1 && command_ && command_->cancelRunningOperation()) return;
  LSKToolLogError("Interrupted.");
  end(1);
}

void LSKToolHost::end(int status) {
  if (!status_) status_ = status;
}
