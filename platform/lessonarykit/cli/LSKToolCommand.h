#pragma once
// A command of the tool. Its class-level members describe it; a subclass
// hides the statics it changes and registers itself with
// LSK_REGISTER_TOOL_COMMAND in its .cpp, so the tool host can list, match
// and create it. (The one-line description is `commandDescription`, as
// every object already answers `description`.)
//
// One instance serves one run. Before it connects, the host calls
// checkArguments with the arguments after the command's name: options the
// command does not declare are refused, then prepareWithArguments reads the
// arguments (the base makes its one request now), and either may end the
// run with the usage. Once connected, the host calls runWithClientArguments
// with the client and the same arguments. The
// base's run is the single-request flow: operationWithClientArguments (which
// strips the output flags the command declares and asks
// requestWithArguments), the operation on the shared background queue,
// remoteTaskDidFinish (and remoteTaskDidProgress where declared) for it or
// for each task of a batch, then the end of the run with exitStatus(). No
// operation: what was wrong (refuseArguments), the usage and status 1. A
// command that takes over runWithClientArguments ends the run itself with
// LSKToolExit (endWithUsageError for arguments that do not fit).
//
// Errors print "Error: <verbose description>" on the error output; when the
// user asked for JSON output (shouldPrintJSON), the error is a JSON object
// {"code", "domain", "message"} on standard output instead. Status 1 either way.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/lessonarykit/cli/LSKToolArguments.h"
#include "platform/lessonarykit/cli/LSKToolCommandDelegate.h"

class KXTOperation;
class KXTRemoteTaskOperation;
class KXTTaskClient;
class KXTTaskRequest;
class LSKToolCommand;

// Where a command that names no path sits: mentorix commands in this area,
// any other at the root.
inline constexpr const char* LSKToolMentorixAreaName = "Mentorix";

// What the registry keeps of a command class; the members are read when the
// tree is built or a usage printed, never during static initialisation.
struct LSKToolCommandDescription {
  std::string className;
  std::optional<std::vector<std::string>> (*subcommandPath)() = nullptr;
  std::vector<std::string> (*aliases)() = nullptr;
  std::string (*commandDescription)() = nullptr;
  std::optional<std::string> (*help)() = nullptr;
  bool (*mentorixCommand)() = nullptr;
  bool (*supportsJSON)() = nullptr;
  bool (*supportsVerboseOutput)() = nullptr;
  bool (*handlesProgress)() = nullptr;
  std::optional<std::vector<LSKToolOption>> (*options)() = nullptr;
  std::shared_ptr<LSKToolCommand> (*make)() = nullptr;

  // subcommandPath, or the default place.
  std::vector<std::string> placePath() const;
  // The first alias (the class name when there is none).
  std::string primaryName() const;

  // className is the class's own name, as its objects' className() answers.
  template <class Command>
  static LSKToolCommandDescription of();
};

class LSKToolCommand : public PFObject {
 public:
  LSKToolCommand() = default;

  // Class-level description; the base's answers.
  static std::optional<std::vector<std::string>> subcommandPath() { return std::nullopt; }
  static std::vector<std::string> aliases() { return {}; }
  static std::string commandDescription() { return {}; }
  // Usage text after the command line; nothing and "" print no usage text.
  static std::optional<std::string> help() { return std::string(); }
  static bool mentorixCommand() { return false; }
  static bool supportsJSON() { return false; }
  static bool supportsVerboseOutput() { return false; }
  static bool handlesProgress() { return false; }
  // The options the command reads ("-json" and "-v" count when declared
  // above); any other argument of an option's form is refused before
  // connecting. Nothing: the command reads every word itself.
  static std::optional<std::vector<LSKToolOption>> options() { return std::nullopt; }

  // The description registered for this object's class; the base's own for
  // a class that was not registered.
  const LSKToolCommandDescription& toolDescription() const;

  // Before connecting, the one check of every command line: an undeclared
  // option ends the run ("unknown option '-x'" and the usage); otherwise
  // prepareWithArguments. The run has ended when the arguments do not fit.
  void checkArguments(const LSKToolArgumentList& arguments);
  // The declared options (see options()) refused in `arguments`: the
  // refusal recorded and true when one is unknown.
  bool refuseUnknownOptions(const LSKToolArgumentList& arguments);
  // Reads the arguments before connecting and ends the run with the usage
  // (endWithUsageError) when they do not fit. The base makes and keeps the
  // request of the single-request flow; a command that takes over
  // runWithClientArguments or operationWithClientArguments checks its
  // arguments here.
  virtual void prepareWithArguments(const LSKToolArgumentList& arguments);

  // The one request to send for `arguments`, or nothing when they do not fit.
  virtual std::shared_ptr<KXTTaskRequest> requestWithArguments(const LSKToolArgumentList& arguments);
  // The operation to run: the client's task for the request
  // prepareWithArguments made (else requestWithArguments of the arguments
  // without the declared output flags); nothing without a request.
  virtual std::shared_ptr<KXTOperation> operationWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                                     const LSKToolArgumentList& arguments);
  virtual void runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments);
  // Reports an error ("Error: <verbose description>", status 1) or a missing
  // result of a request that expects one; success without a result prints
  // nothing.
  virtual void remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation);
  virtual void remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>&) {}

  bool shouldPrintJSON() const { return printJSON_; }
  void setPrintJSON(bool printJSON) { printJSON_ = printJSON; }
  bool shouldPrintVerbose() const { return printVerbose_; }
  void setPrintVerbose(bool printVerbose) { printVerbose_ = printVerbose; }
  // Removes every "-json" (when supportsJSON) and "-v" (when
  // supportsVerboseOutput) and records them in the two flags.
  LSKToolArgumentList arrayByParsingAndRemovingArgumentFlags(const LSKToolArgumentList& arguments);

  // The host that runs the command (held weakly); it resolves device-side
  // commands.
  std::shared_ptr<LSKToolCommandDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<LSKToolCommandDelegate> delegate) { delegate_ = std::move(delegate); }

  // Whether `arguments` (as typed, before any parsing) ask for JSON output:
  // "-json" among them of a command that declares supportsJSON. The host asks
  // it for the failures it reports before the command has run. A command
  // with a "-json" flag of its own answers for that flag.
  virtual bool argumentsAskForJSON(const LSKToolArgumentList& arguments) const;

  // Records what is wrong with the arguments, for the message printed before
  // the usage when no request or operation results; answers nothing, so
  // that `return refuseArguments("missing -n NAME");` ends a requestWithArguments.
  std::nullptr_t refuseArguments(std::string reason);
  const std::string& argumentsRefusal() const { return argumentsRefusal_; }
  // `reason` (when not empty), the usage on the error output, status 1: the
  // end of a run whose arguments do not fit.
  void endWithUsageError(const std::string& reason);

  // The usage of this command (of `description`) on the error output.
  void printHelp() const;
  static void printHelpForDescription(const LSKToolCommandDescription& description);

  // The status the single-request flow ends with: 0 unless a failure was reported.
  int exitStatus() const { return exitStatus_; }
  void setExitStatus(int status) { exitStatus_ = status; }

  // Runs `operation` (a remote task, a batch of them, or any operation) as
  // this run's operation, as the base's run does, and ends the run when it
  // and every finish callback are done.
  void runOperation(const std::shared_ptr<KXTOperation>& operation);
  const std::shared_ptr<KXTOperation>& runningOperation() const { return runningOperation_; }
  // A command that runs its own operations names the current one here, so an
  // interrupt can cancel it.
  void setRunningOperation(std::shared_ptr<KXTOperation> operation) { runningOperation_ = std::move(operation); }
  // One step of a command that chains its own operations: `operation`
  // becomes the running operation on the shared background queue, and
  // `didFinish` is called on this command when it succeeds or fails (never
  // after the command is gone).
  template <class Command>
  void enqueueStep(const std::shared_ptr<KXTOperation>& operation,
                   void (Command::*didFinish)(const std::shared_ptr<KXTOperation>&)) {
    enqueueStepCalling(operation, [didFinish](LSKToolCommand& self, const std::shared_ptr<KXTOperation>& finished) {
      (static_cast<Command&>(self).*didFinish)(finished);
    });
  }
  // Cancels the running operation; false when none is running.
  bool cancelRunningOperation();

  // "Error: <verbose description>" on the error output, or the JSON object
  // on standard output (see above); status 1.
  void reportError(const PFErrorRef& error);
  // The same with `message` in place of the verbose description (the host's
  // own failures, whose texts are for people as they stand).
  void reportErrorWithMessage(const PFErrorRef& error, const std::string& message);
  // "Error: expected <class>, got <class>" on the error output; status 1. A
  // result of another class is outside input, not a programming error.
  void reportUnexpectedResult(const std::string& expectedClassName, const std::shared_ptr<PFObject>& actual);
  // The operation's result as a T; nothing after reporting the failure (the
  // base's finish for an error or a missing result, the unexpected class
  // otherwise).
  template <class T>
  std::shared_ptr<T> resultObjectOfClass(const std::shared_ptr<KXTRemoteTaskOperation>& operation);

 private:
  void enqueueStepCalling(const std::shared_ptr<KXTOperation>& operation,
                          std::function<void(LSKToolCommand&, const std::shared_ptr<KXTOperation>&)> didFinish);
  std::shared_ptr<PFObject> resultObjectOf(const std::shared_ptr<KXTRemoteTaskOperation>& operation);
  void endRunIfDone();

  std::weak_ptr<LSKToolCommandDelegate> delegate_;
  bool printJSON_ = false;
  bool printVerbose_ = false;
  std::string argumentsRefusal_;
  std::shared_ptr<KXTTaskRequest> preparedRequest_;
  int exitStatus_ = 0;
  std::shared_ptr<KXTOperation> runningOperation_;
  std::size_t pendingFinishCallbacks_ = 0;
  bool operationFinished_ = false;
};

template <class Command>
LSKToolCommandDescription LSKToolCommandDescription::of() {
  return LSKToolCommandDescription{PFDemangle(typeid(Command).name()),
                                   &Command::subcommandPath,
                                   &Command::aliases,
                                   &Command::commandDescription,
                                   &Command::help,
                                   &Command::mentorixCommand,
                                   &Command::supportsJSON,
                                   &Command::supportsVerboseOutput,
                                   &Command::handlesProgress,
                                   &Command::options,
                                   []() -> std::shared_ptr<LSKToolCommand> { return std::make_shared<Command>(); }};
}

template <class T>
std::shared_ptr<T> LSKToolCommand::resultObjectOfClass(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  auto result = resultObjectOf(operation);
  if (!result) return nullptr;
  auto cast = std::dynamic_pointer_cast<T>(result);
  if (!cast) reportUnexpectedResult(PFDemangle(typeid(T).name()), result);
  return cast;
}

void LSKToolRegisterCommand(LSKToolCommandDescription description);
// A device-side command: made by the host's delegate for a command that
// sends its request to student devices; never listed or run on its own.
void LSKToolRegisterDeviceCommand(LSKToolCommandDescription description);

namespace lsk_detail {
struct ToolCommandRegistration {
  explicit ToolCommandRegistration(LSKToolCommandDescription description, bool deviceSide = false) {
    if (deviceSide) {
      LSKToolRegisterDeviceCommand(std::move(description));
    } else {
      LSKToolRegisterCommand(std::move(description));
    }
  }
};
}  // namespace lsk_detail

// Registers a device-side command, and its class by name with `Super` for
// the checks of isKindOfClass (a sender refuses some commands by class).
#define LSK_REGISTER_DEVICE_TOOL_COMMAND(Command, Super)                                      \
  PF_REGISTER_ABSTRACT_CLASS(Command, Super);                                                  \
  static ::lsk_detail::ToolCommandRegistration PF_CONCAT(lsk_device_tool_command_, __COUNTER__)( \
      ::LSKToolCommandDescription::of<Command>(), true)

#define LSK_REGISTER_TOOL_COMMAND(Command)                                           \
  static ::lsk_detail::ToolCommandRegistration PF_CONCAT(lsk_tool_command_, __COUNTER__)( \
      ::LSKToolCommandDescription::of<Command>())
