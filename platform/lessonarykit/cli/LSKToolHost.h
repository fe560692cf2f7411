#pragma once
// Runs one command line of the tool: matches it against the registered
// areas and commands, lists an area, or creates the command, connects a
// task client to the daemon through the transport provider and runs the
// command on the main run loop until it ends the run (LSKToolExit), which
// ends runWithArguments with that status.
//
// - No words, or only area words: the area's listing on standard output, 0.
// - "--version" alone, when the host was given a version: "<tool> <version>", 0.
// - A word that names nothing: the message with the nearest words of that
//   area (plausible slips only; an option is never taken for a word), the
//   area's usage line and where its listing is, on the error output, 2.
// - "help", "--help", "-h" in place of an area or command word: the listing
//   on standard output, 0. "--help" or "-h" after a command: its usage on
//   standard output, 0, without connecting.
// - "--json" is read as "-json"; a command that prints no JSON refuses
//   either as an unknown option (2). Then, still before connecting, the
//   command checks its arguments (LSKToolCommand::checkArguments); those
//   that do not fit end the run with what is wrong and the usage, 2.
// - No transport, or a connection the daemon refuses: "Error: <its
//   description> <its recovery suggestion>" on the error output (the JSON object on standard output
//   when the arguments ask for JSON), 1.
// - interrupt() (SIGINT in the program) cancels the running operation, whose
//   finish then ends the run; with nothing to cancel, or at the second
//   interrupt, the run ends at once with 1.
//
// - The host is the command's delegate: it resolves device-side commands
//   (LSK_REGISTER_DEVICE_TOOL_COMMAND) by name or alias.
//
// Output goes to the output sink that is current when the run starts. Main
// thread; one run per host. Make it with std::make_shared.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PFObject.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/kestrix/KXTTaskClientDelegate.h"
#include "platform/lessonarykit/transport/LSKTransportProviding.h"
#include "platform/lessonarykit/cli/LSKToolArguments.h"
#include "platform/lessonarykit/cli/LSKToolCommand.h"
#include "platform/lessonarykit/cli/LSKToolCommandDelegate.h"
#include "platform/lessonarykit/cli/LSKToolTree.h"

class LSKToolHost : public PFObject, public KXTTaskClientDelegate, public LSKToolCommandDelegate {
 public:
  explicit LSKToolHost(std::shared_ptr<LSKTransportProviding> transportProvider, std::string toolName = "lessonary");
  ~LSKToolHost() override;

  // `commandLine` without the program's name. With a bound (tests), a run
  // that has not ended by then is stopped and answers -1.
  int runWithArguments(const LSKToolArgumentList& commandLine, std::optional<double> timeoutSeconds = std::nullopt);
  void interrupt();
  // What "--version" prints after the tool's name; none: "--version" is
  // matched as any other word.
  void setVersion(std::string version) { version_ = std::move(version); }

  const std::shared_ptr<LSKToolCommand>& command() const { return command_; }
  const std::shared_ptr<KXTTaskClient>& client() const { return client_; }

  void clientDidConnect(const std::shared_ptr<KXTTaskClient>& client) override;
  void clientDidInterruptWithError(const std::shared_ptr<KXTTaskClient>& client, const PFErrorRef& error) override;

  std::shared_ptr<LSKToolCommand> toolCommandCommandFromArgumentsRemainingArguments(
      LSKToolCommand& command, const LSKToolArgumentList& arguments, LSKToolArgumentList* remainingArguments) override;

 private:
  class RunSink;
  void connect();
  void end(int status);
  void reportConnectionFailure(const PFErrorRef& error, const std::string& fallback);
  void reportUnknownWord(const LSKToolTree& tree, const LSKToolTree::Resolution& resolution) const;

  std::shared_ptr<LSKTransportProviding> transportProvider_;
  std::string toolName_;
  std::string version_;
  std::shared_ptr<LSKToolCommand> command_;
  LSKToolArgumentList arguments_;
  std::shared_ptr<KXTTaskClient> client_;
  bool started_ = false;
  int interrupts_ = 0;
  std::optional<int> status_;
};
