/*
 * Carries a command from its arguments to the exit of the tool. checkArguments can parse early and
 * keep the request; runWithClientArguments turns that request, or a freshly parsed one, into an
 * operation, and runOperation queues it and routes its events back to the command. The run ends
 * once the operation and its tasks have called back, with the exit status the reports have left. A
 * refused argument leaves its reason in argumentsRefusal_, printed with the help when no request
 * comes back. Work in several steps goes through enqueueStepCalling instead.
 */
#include "platform/lessonarykit/cli/LSKToolCommand.h"

#include <algorithm>
#include <utility>

#include "platform/foundation/PFAssert.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKToolJSON.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"
#include "platform/lessonarykit/cli/LSKToolRegistry.h"
#include "platform/lessonarykit/cli/LSKToolTree.h"

// An explicit path wins over the mentorixCommand flag; a command with neither gets an empty path.
std::vector<std::string> LSKToolCommandDescription::placePath() const {
  if (auto path = subcommandPath()) return *path;
  if (mentorixCommand()) return {LSKToolMentorixAreaName};
  return {};
}

std::string LSKToolCommandDescription::primaryName() const {
  auto names = aliases();
  return names.empty() ? className : names.front();
}

// Looks the description up by the object's class name, so a registered subclass gets its own.
// Otherwise the base description is used; it is static because a reference to it is returned.
const LSKToolCommandDescription& LSKToolCommand::toolDescription() const {
  if (const auto* description = LSKToolCommandDescriptionForClassName(className())) return *description;
  static const LSKToolCommandDescription base = LSKToolCommandDescription::of<LSKToolCommand>();
  return base;
}

void LSKToolCommand::checkArguments(const LSKToolArgumentList& arguments) {
  // Options are checked on the full list, before "-json" and "-v" are taken out, which is why
  // refuseUnknownOptions adds those two for commands that support them.
  if (refuseUnknownOptions(arguments)) return endWithUsageError(argumentsRefusal_);
  prepareWithArguments(arguments);
}

bool LSKToolCommand::refuseUnknownOptions(const LSKToolArgumentList& arguments) {
  const auto& description = toolDescription();
  auto options = description.options();
  // A command that declares no option list is not checked here; its own parsing meets the stray
  // words.
  if (!options) return false;
  if (description.supportsJSON()) options->push_back({"-json"});
  if (description.supportsVerboseOutput()) options->push_back({"-v"});
  auto unknown = lsk_firstUnknownOption(arguments, *options);
  if (!unknown) return false;
  refuseArguments("unknown option '" + *unknown + "'");
  return true;
}

void LSKToolCommand::prepareWithArguments(const LSKToolArgumentList& arguments) {
  preparedRequest_ = requestWithArguments(arrayByParsingAndRemovingArgumentFlags(arguments));
  if (!preparedRequest_) endWithUsageError(argumentsRefusal_);
}

// Gives no request and no reason, so a command that relies on it ends with the help alone.
std::shared_ptr<KXTTaskRequest> LSKToolCommand::requestWithArguments(const LSKToolArgumentList&) { return nullptr; }

std::shared_ptr<KXTOperation> LSKToolCommand::operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                                           const LSKToolArgumentList& arguments) {
  PF_PARAMETER_ASSERT(client != nullptr);
  // Taking the prepared request out makes it good for one operation; a further call parses its
  // arguments again.
  auto request = std::exchange(preparedRequest_, nullptr);
  if (!request) request = requestWithArguments(arrayByParsingAndRemovingArgumentFlags(arguments));
  if (!request) return nullptr;
  return client->prepareTaskOperationForRequest(request);
}

void LSKToolCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                            const LSKToolArgumentList& arguments) {
  auto operation = operationWithClientArguments(client, arguments);
  if (!operation) return endWithUsageError(argumentsRefusal_);
  runOperation(operation);
}

bool LSKToolCommand::argumentsAskForJSON(const LSKToolArgumentList& arguments) const {
  return toolDescription().supportsJSON() && std::find(arguments.begin(), arguments.end(), "-json") != arguments.end();
}

// The null return lets a parser write "return refuseArguments(...)" and hand back an empty
// request; the reason is kept until endWithUsageError prints it.
std::nullptr_t LSKToolCommand::refuseArguments(std::string reason) {
  argumentsRefusal_ = std::move(reason);
  return nullptr;
}

void LSKToolCommand::endWithUsageError(const std::string& reason) {
  if (!reason.empty()) LSKToolLogError("%@", reason);
  printHelp();
  LSKToolExit(LSKToolUsageErrorStatus);
}

void LSKToolCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  if (auto error = operation->error()) return reportError(error);
  const auto& request = operation->request();
  // A missing result is a failure only when the request names a result class; other requests may
  // finish without one.
  if (!operation->resultObject() && request && !request->whitelistedClassForResultObject().empty()) {
    LSKToolLogError("Error: The teacher daemon sent no result for %@.", request->className());
    setExitStatus(1);
  }
}

// Works on a copy. A flag is removed only when the command supports it; otherwise it stays in the
// list for the command's own parsing.
LSKToolArgumentList LSKToolCommand::arrayByParsingAndRemovingArgumentFlags(const LSKToolArgumentList& arguments) {
  LSKToolArgumentList remaining = arguments;
  const auto& description = toolDescription();
  if (description.supportsJSON() && lsk_removeFlag(remaining, "-json")) setPrintJSON(true);
  if (description.supportsVerboseOutput() && lsk_removeFlag(remaining, "-v")) setPrintVerbose(true);
  return remaining;
}

void LSKToolCommand::printHelp() const { printHelpForDescription(toolDescription()); }

void LSKToolCommand::printHelpForDescription(const LSKToolCommandDescription& description) {
  // Help goes to standard error, which keeps it out of output that a script reads.
  LSKToolCurrentOutputSink()->writeStandardError(LSKToolTree::fromRegistry().usage(description, "lessonary"));
}

void LSKToolCommand::runOperation(const std::shared_ptr<KXTOperation>& operation) {
  PF_PARAMETER_ASSERT(operation != nullptr);
  PF_ASSERT_MAIN_THREAD();
  runningOperation_ = operation;
  operationFinished_ = false;
  auto self = sharedAs<LSKToolCommand>();
  // The callbacks hold the command weakly, so they do not keep it alive and do nothing once it is
  // gone.
  std::weak_ptr<LSKToolCommand> weakSelf = self;

  std::vector<std::shared_ptr<KXTRemoteTaskOperation>> tasks;
  auto batch = std::dynamic_pointer_cast<KXTBatchRemoteTaskOperation>(operation);
  auto single = std::dynamic_pointer_cast<KXTRemoteTaskOperation>(operation);
  // A batch is followed through each of its tasks, a single task through itself. Any other
  // operation leaves the list empty, and its error is then reported by the last callback below.
  if (batch) {
    tasks = batch->remoteTaskOperations();
  } else if (single) {
    tasks.push_back(single);
  }
  // One finish is owed for each task, so a batch of 3 starts at 3. This is set before the
  // operation is queued and can call back.
  pendingFinishCallbacks_ = tasks.size();
  const bool progress = toolDescription().handlesProgress();
  for (const auto& task : tasks) {
    task->addTargetSelectorForOperationEvents(
        self,
        [weakSelf](const std::shared_ptr<KXTOperation>& finished) {
          auto command = weakSelf.lock();
          if (!command) return;
          command->remoteTaskDidFinish(std::static_pointer_cast<KXTRemoteTaskOperation>(finished));
          // Counted down only after the result has been reported, so the run can't end with that
          // report still to come.
          --command->pendingFinishCallbacks_;
          command->endRunIfDone();
        },
        KXTOperationEventFinished);
    if (progress) {
      task->addTargetSelectorForOperationEvents(
          self,
          [weakSelf](const std::shared_ptr<KXTOperation>& progressed) {
            if (auto command = weakSelf.lock())
              command->remoteTaskDidProgress(std::static_pointer_cast<KXTRemoteTaskOperation>(progressed));
          },
          KXTOperationEventProgressed);
    }
  }
  // Registered after the tasks' own callbacks, so that a single task has
  // reported its result before the run can end.
  operation->addTargetSelectorForOperationEvents(
      self,
      [weakSelf, reportsItself = !tasks.empty()](const std::shared_ptr<KXTOperation>& finished) {
        auto command = weakSelf.lock();
        if (!command) return;
        // Tasks report their own errors, so reporting here as well would print a single task's
        // error twice.
        if (!reportsItself && finished->error()) command->reportError(finished->error());
        command->operationFinished_ = true;
        command->endRunIfDone();
      },
      KXTOperationEventFinished);
  // Queued last, so that the callbacks are in place before the operation can start.
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// Called after each task's finish and after the operation's own, because either may come last.
// With 2 tasks, the run ends at the third call, when the count is 0 and the flag is set.
void LSKToolCommand::endRunIfDone() {
  if (operationFinished_ && pendingFinishCallbacks_ == 0) LSKToolExit(exitStatus_);
}

// Queues one step and hands its finish to didFinish. No finish is counted and the run is not ended
// here, so didFinish has to queue the next step, report an error or end the run itself.
void LSKToolCommand::enqueueStepCalling(
    const std::shared_ptr<KXTOperation>& operation,
    std::function<void(LSKToolCommand&, const std::shared_ptr<KXTOperation>&)> didFinish) {
  auto self = sharedAs<LSKToolCommand>();
  std::weak_ptr<LSKToolCommand> weakSelf = self;
  operation->addTargetSelectorForOperationEvents(
      self,
      [weakSelf, didFinish = std::move(didFinish)](const std::shared_ptr<KXTOperation>& finished) {
        if (auto command = weakSelf.lock()) didFinish(*command, finished);
      },
      KXTOperationEventFinished);
  // Makes this step the one that cancelRunningOperation reaches.
  setRunningOperation(operation);
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
}

// Answers whether there was something to cancel: false when no operation was started or the last
// one has finished. Cancelling does not itself end the run.
bool LSKToolCommand::cancelRunningOperation() {
  if (!runningOperation_ || runningOperation_->isFinished()) return false;
  runningOperation_->cancel();
  return true;
}

void LSKToolCommand::reportError(const PFErrorRef& error) {
  reportErrorWithMessage(error, PFVerboseDescription(error, "unknown error"));
}

void LSKToolCommand::reportErrorWithMessage(const PFErrorRef& error, const std::string& message) {
  // Set before printing, so the status is 1 whichever form the report takes.
  setExitStatus(1);
  if (shouldPrintJSON() && error) {
    auto json = lsk_JSONRepresentationWithPrettyPrintingSortKeys(
        PFValue::dictionary({{"domain", error->domain()},
                             {"code", static_cast<std::int64_t>(error->code())},
                             {"message", error->localizedDescription()}}),
        {.prettyPrinting = true, .sortKeys = true});
    // When no JSON could be made, the plain message below is printed instead. The JSON form
    // carries the error's own description, not the message passed in.
    if (json) return LSKToolLogText(*json);
  }
  LSKToolLogError("Error: %@", message);
}

void LSKToolCommand::reportUnexpectedResult(const std::string& expectedClassName, const std::shared_ptr<PFObject>& actual) {
  LSKToolLogError("Error: expected %@, got %@", expectedClassName, actual ? actual->className() : std::string("nothing"));
  setExitStatus(1);
}

// Returns the result, or null after reporting the error or the missing result. Unlike
// remoteTaskDidFinish, it counts a missing result as a failure even when the request names no
// result class. A null operation gives null with nothing printed.
std::shared_ptr<PFObject> LSKToolCommand::resultObjectOf(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (operation && !operation->error() && operation->resultObject()) return operation->resultObject();
  if (operation && !operation->error() && !operation->resultObject()) {
    // A request that answers nothing still leaves the caller without the
    // value it asked for.
    LSKToolLogError("Error: The teacher daemon sent no result for %@.",
                operation->request() ? operation->request()->className() : std::string("the request"));
    setExitStatus(1);
    return nullptr;
  }
  // The qualified call goes past a subclass's override, which may be what called this method and
  // would otherwise be entered again.
  LSKToolCommand::remoteTaskDidFinish(operation);
  return nullptr;
}
