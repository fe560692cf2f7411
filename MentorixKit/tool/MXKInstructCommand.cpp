/*
 * Sends one device command to one or many devices and reports an outcome for each. parseArguments
 * fills the device list, the device command and its request; runWithClientArguments then looks up
 * the active course, its student and device pairs and the students' names, one step starting the
 * next. These lookups serve only the printed names, so a failed one leads straight to sendBatch.
 * There each device gets a wrapped request in one batch, and remoteTaskDidFinish turns each answer
 * into a line and a count. A set deviceRequest_ marks the arguments as already parsed.
 */
#include "MentorixKit/tool/MXKInstructCommand.h"

#include <algorithm>
#include <cstdint>

#include "MentorixKit/catalog/MXKStudent.h"
#include "MentorixKit/catalog/MXKStudentResultPayloads.h"
#include "MentorixKit/protocol/MXKClassSessionRequests.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
#include "MentorixKit/protocol/MXKStudentDevicePairIdentifier.h"
#include "MentorixKit/protocol/MXKStudentRequests.h"
#include "MentorixKit/tool/MXKToolStudentName.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTBatchRemoteTaskOperation.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/kestrix/KXTTaskClient.h"
#include "platform/lessonarykit/cli/LSKDeviceCommand.h"
#include "platform/lessonarykit/cli/LSKToolLog.h"
#include "platform/lessonarykit/cli/LSKToolRegistry.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"

LSK_REGISTER_TOOL_COMMAND(MXKInstructCommand);

namespace {
// Device commands of this class (or a subclass) work on the computer they
// run on only; looked up by name, as the class belongs to the device side.
constexpr const char* kMXKInstructLocalOnlyCommandClassName = "LSKCreateRootCommand";

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool mxk_instructTextIsUTF8(const std::string& text) {
  // Each pass reads one lead byte, which fixes the length and the first bits, then adds six bits
  // per continuation byte. For e2 82 ac the value goes 0x2, 0x82, 0x20ac. Lead bytes c0 and c1 are
  // left out because they could only start overlong forms.
  std::size_t index = 0;
  while (index < text.size()) {
    const auto byte = static_cast<unsigned char>(text[index]);
    std::size_t length = 0;
    std::uint32_t codePoint = 0;
    if (byte < 0x80) {
      ++index;
      continue;
    } else if (byte >= 0xc2 && byte <= 0xdf) {
      length = 2;
      codePoint = byte & 0x1f;
    } else if (byte >= 0xe0 && byte <= 0xef) {
      length = 3;
      codePoint = byte & 0x0f;
    } else if (byte >= 0xf0 && byte <= 0xf4) {
      length = 4;
      codePoint = byte & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes would be read.
    if (index + length > text.size()) return false;
    for (std::size_t next = 1; next < length; ++next) {
      const auto continuation = static_cast<unsigned char>(text[index + next]);
      if ((continuation & 0xc0) != 0x80) return false;
      codePoint = (codePoint << 6) | (continuation & 0x3f);
    }
    // Checked on the decoded value, since the lead byte alone does not tell: e0 80 80 has the
    // right shape but decodes to 0, below the 0x800 that needs three bytes.
    if ((length == 3 && codePoint < 0x800) || (length == 4 && (codePoint < 0x10000 || codePoint > 0x10ffff)) ||
        (codePoint >= 0xd800 && codePoint <= 0xdfff))
      return false;
    index += length;
  }
  return true;
}

// "lock, unlock, ..." for the message that names an unknown device command;
// the local-only ones are left out, since they are refused.
std::string mxk_instructDeviceCommandNames() {
  std::vector<std::string> sorted;
  for (const auto& description : LSKToolRegisteredDeviceCommands()) {
    if (PFClassRegistry::shared().isSubclass(description.className, kMXKInstructLocalOnlyCommandClassName)) continue;
    sorted.push_back(description.primaryName());
  }
  // Sorted so that the message does not depend on the order of registration.
  std::sort(sorted.begin(), sorted.end());
  std::string names;
  for (const auto& name : sorted) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// Keeps what a device command prints for one device, so that the device's
// outcome becomes one line; an exit still ends the run.
class MXKInstructDeviceReport : public LSKToolOutputSink {
 public:
  explicit MXKInstructDeviceReport(std::shared_ptr<LSKToolOutputSink> next) : next_(std::move(next)) {}
  void writeStandardOutput(std::string_view text) override { output_.append(text); }
  void writeStandardError(std::string_view text) override { errors_.append(text); }
  // Passed on rather than kept, because an exit asked for by the device command has to end the
  // real run.
  void exit(int status) override { next_->exit(status); }
  // Answers for the real sink, so code that asks while a report is in place gets the same reply as
  // outside it.
  bool standardOutputIsTerminal() const override { return next_->standardOutputIsTerminal(); }

  // The lines of what was written, each without its "Error: ", joined with
  // "; ".
  static std::string joined(const std::string& text) {
    // "Error: a\n\nb\n" becomes "a; b": the prefix is cut from the first line, the blank line is
    // skipped, and the final newline adds nothing because start then equals the size.
    std::string result;
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      auto line = text.substr(start, end - start);
      if (line.rfind("Error: ", 0) == 0) line.erase(0, 7);
      if (!line.empty()) result += (result.empty() ? "" : "; ") + line;
      start = end + 1;
    }
    return result;
  }
  std::string output() const { return joined(output_); }
  std::string errors() const { return joined(errors_); }

 private:
  std::shared_ptr<LSKToolOutputSink> next_;
  std::string output_;
  std::string errors_;
};

// What `print` writes through the current sink, kept.
template <class Print>
std::shared_ptr<MXKInstructDeviceReport> mxk_instructReport(Print print) {
  // The report holds the sink that was current, so an exit during print still reaches it. The
  // earlier sink is put back right after print, before the caller logs its own line; otherwise
  // that line would land in the report.
  auto report = std::make_shared<MXKInstructDeviceReport>(LSKToolCurrentOutputSink());
  auto previous = LSKToolSetOutputSink(report);
  print();
  LSKToolSetOutputSink(previous);
  return report;
}
}  // namespace

MXKInstructCommand::~MXKInstructCommand() {
  // Finished operations have already removed their timers, so what is left here belongs to
  // operations that did not finish.
  for (auto& [operation, timer] : hangTimers_) timer->cancel();
}

std::optional<std::vector<std::string>> MXKInstructCommand::deviceIdentifiersFromText(const std::string& text) {
  if (!mxk_instructTextIsUTF8(text)) return std::nullopt;
  std::vector<std::string> identifiers;
  std::string piece;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!piece.empty()) identifiers.push_back(std::move(piece));
      // The string may just have been moved from, which leaves its content unspecified; clearing
      // makes it a valid empty piece again. Runs of whitespace add no empty identifiers.
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  // The last identifier has no whitespace after it when the text does not end in a newline.
  if (!piece.empty()) identifiers.push_back(std::move(piece));
  return identifiers;
}

// Logs at once and remembers the status, so that endWithRefusal exits with it and prints no second
// message. The result is false on every call, which lets parseArguments return it directly.
bool MXKInstructCommand::failWith(const std::string& message, int status) {
  LSKToolLogError("%@", message);
  failureReported_ = true;
  failureStatus_ = status;
  return false;
}

// Parsing here, without a client, lets wrong arguments end the run before any request is prepared.
// What it stores is reused by runWithClientArguments.
void MXKInstructCommand::prepareWithArguments(const LSKToolArgumentList& arguments) {
  if (!parseArguments(arguments)) endWithRefusal();
}

void MXKInstructCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                const LSKToolArgumentList& arguments) {
  // Parses only if prepareWithArguments has not done so: a second parse would read standard input
  // again.
  if (!deviceRequest_ && !parseArguments(arguments)) return endWithRefusal();
  client_ = client;
  enqueueStep(client_->prepareTaskOperationForRequest(std::make_shared<MXKFetchActiveControlGroupIdentifierRequest>()),
              &MXKInstructCommand::fetchActiveCourseDidFinish);
}

// Separates an interrupted lookup, which ends the run, from a failed one, which the callers pass
// over. Callers must return on false.
bool MXKInstructCommand::lookupGoesOn(const std::shared_ptr<KXTOperation>& operation) {
  if (!operation->isCanceled()) return true;
  // Interrupted before anything was sent.
  LSKToolExit(1);
  return false;
}

void MXKInstructCommand::fetchActiveCourseDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (!lookupGoesOn(operation)) return;
  auto result = std::dynamic_pointer_cast<MXKFetchActiveControlGroupIdentifierResultObject>(operation->resultObject());
  // No active course, or no answer about it, is no obstacle: the batch goes out and devices are
  // named by their identifiers.
  if (operation->error() || !result || !result->groupIdentifier()) return sendBatch();
  auto request = std::make_shared<MXKFetchStudentDevicePairsRequest>();
  request->setCourseIdentifier(result->groupIdentifier());
  enqueueStep(client_->prepareTaskOperationForRequest(request), &MXKInstructCommand::fetchDevicePairsDidFinish);
}

void MXKInstructCommand::fetchDevicePairsDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (!lookupGoesOn(operation)) return;
  auto result = std::dynamic_pointer_cast<MXKFetchStudentDevicePairsResultObject>(operation->resultObject());
  if (operation->error() || !result) return sendBatch();
  std::vector<std::string> students;
  for (const auto& pair : result->studentDeviceIdentifiers().value_or(MXKStudentDevicePairIdentifierList::value_type{}))
    if (pair && pair->deviceIdentifier()) {
      // A device listed twice keeps its last student. A student with two devices is added twice to
      // the list for the next request.
      studentOfDevice_[*pair->deviceIdentifier()] = pair->studentIdentifier();
      students.push_back(pair->studentIdentifier());
    }
  if (students.empty()) return sendBatch();
  auto request = std::make_shared<MXKFetchStudentsRequest>();
  request->setStudentIdentifiers(std::move(students));
  enqueueStep(client_->prepareTaskOperationForRequest(request), &MXKInstructCommand::fetchStudentsDidFinish);
}

void MXKInstructCommand::fetchStudentsDidFinish(const std::shared_ptr<KXTOperation>& operation) {
  if (!lookupGoesOn(operation)) return;
  auto result = std::dynamic_pointer_cast<MXKFetchStudentsResultObject>(operation->resultObject());
  if (!operation->error() && result)
    for (const auto& [identifier, student] : result->studentsByIdentifier().value_or(MXKStudentsByIdentifier::value_type{})) {
      if (!student) continue;
      // Students without a usable name are left out of the map, and deviceNameOf then falls back
      // to the student identifier.
      if (auto name = mxk_toolStudentName(*student); !name.empty()) nameOfStudent_[identifier] = name;
    }
  sendBatch();
}

void MXKInstructCommand::sendBatch() {
  // The empty list is harmless because deviceRequest_ is set by now, so the arguments are not
  // parsed again.
  auto operation = operationWithClientArguments(client_, {});
  if (operation) return runOperation(operation);
  endWithRefusal();
}

// Reads the sink at the time of the call, so output sent to a file or pipe gets no progress lines
// unless "-v" was given.
bool MXKInstructCommand::showsProgress() const {
  return verbose_ || LSKToolCurrentOutputSink()->standardOutputIsTerminal();
}

void MXKInstructCommand::endWithRefusal() {
  // A failure that was told needs no usage after it.
  if (failureReported_) return LSKToolExit(failureStatus_);
  endWithUsageError(argumentsRefusal());
}

bool MXKInstructCommand::parseArguments(const LSKToolArgumentList& arguments) {
  // Clears what an earlier parse left, so a failed parse cannot leave an old request that looks
  // ready to send.
  deviceRequest_.reset();
  devices_.clear();
  if (!arguments.empty() && arguments.front() == "-v") {
    verbose_ = true;
    // Parses again without the flag, so "-v" is recognized only ahead of the device identifier;
    // later ones go to the device command with the rest.
    return parseArguments(LSKToolArgumentList(arguments.begin() + 1, arguments.end()));
  }
  if (arguments.empty() || arguments.front().empty()) {
    refuseArguments("missing the device identifier (or '-' to read them from standard input)");
    return false;
  }

  const LSKToolArgumentList rest(arguments.begin() + 1, arguments.end());
  LSKToolArgumentList remaining;
  mDeviceCommand.reset();
  // Resolves the command from the words after the device; those it does not use end up in
  // remaining. Without a delegate there is no command, and the check further down refuses.
  if (auto resolver = delegate()) mDeviceCommand = resolver->toolCommandCommandFromArgumentsRemainingArguments(*this, rest, &remaining);

  std::vector<std::string>& devices = devices_;
  if (arguments.front() == "-") {
    auto text = LSKToolCurrentOutputSink()->readStandardInput(kMaximumDeviceListLength);
    if (!text)
      return failWith(PFFormat("Error: Could not read the device identifiers from standard input (at most %zu bytes).",
                               kMaximumDeviceListLength));
    auto identifiers = deviceIdentifiersFromText(*text);
    if (!identifiers) return failWith("Error: The device identifiers on standard input are not UTF-8 text.");
    // Text of whitespace alone is valid but gives an empty list, which is refused below.
    devices = std::move(*identifiers);
  } else {
    devices.push_back(arguments.front());
  }

  if (mDeviceCommand && mDeviceCommand->isKindOfClass(kMXKInstructLocalOnlyCommandClassName))
    return failWith("Error: Create root can only be run locally.");
  if (devices.empty()) {
    refuseArguments("no device identifiers on standard input");
    return false;
  }
  if (!mDeviceCommand) {
    refuseArguments(rest.empty() ? "missing the device command (one of: " + mxk_instructDeviceCommandNames() + ")"
                                 : "'" + rest.front() + "' is not a device command (one of: " +
                                       mxk_instructDeviceCommandNames() + ")");
    return false;
  }

  std::shared_ptr<KXTTaskRequest> request;
  // Flags are parsed and removed before the device command sees its arguments. An unknown option
  // skips this and leaves request null, so both kinds of refusal share the usage message below.
  if (!mDeviceCommand->refuseUnknownOptions(remaining))
    request = mDeviceCommand->requestWithArguments(mDeviceCommand->arrayByParsingAndRemovingArgumentFlags(remaining));
  if (!request) {
    const auto& description = mDeviceCommand->toolDescription();
    const auto help = description.help().value_or("");
    if (!mDeviceCommand->argumentsRefusal().empty()) LSKToolLogError("%@", mDeviceCommand->argumentsRefusal());
    return failWith("usage: lessonary mxk instruct <deviceIdentifier|'-'> " + description.primaryName() +
                        (help.empty() ? "" : " " + help),
                    LSKToolUsageErrorStatus);
  }
  // Set last, once every check has passed, because other methods take a set request as proof of a
  // complete parse.
  deviceRequest_ = std::move(request);
  return true;
}

std::shared_ptr<KXTOperation> MXKInstructCommand::operationWithClientArguments(
    const std::shared_ptr<KXTTaskClient>& client, const LSKToolArgumentList& arguments) {
  // Read before connecting when the host ran the check; standard input can
  // be read once only.
  if (!deviceRequest_ && !parseArguments(arguments)) return nullptr;
  const auto request = deviceRequest_;
  const auto devices = devices_;

  if (auto deviceCommand = std::dynamic_pointer_cast<LSKDeviceCommand>(mDeviceCommand)) {
    // This command owns the device command, so a strong pointer in the block would form a cycle
    // and keep both alive.
    std::weak_ptr<MXKInstructCommand> weakSelf = sharedAs<MXKInstructCommand>();
    deviceCommand->setDeviceNamer([weakSelf](const KXTRemoteTaskOperation& operation) {
      auto self = weakSelf.lock();
      return self ? self->deviceIdentifierOf(operation) : std::string();
    });
  }

  std::vector<std::shared_ptr<KXTTaskRequest>> requests;
  requests.reserve(devices.size());
  // Every device gets its own wrapper around the same request. Identifiers are not made unique:
  // one given twice is sent twice and counted twice.
  for (const auto& device : devices) {
    auto wrapper = std::make_shared<MXKRemoteDeviceRequest>();
    wrapper->setDeviceIdentifier(device);
    wrapper->setRemoteRequest(request);
    requests.push_back(std::move(wrapper));
  }
  auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(client, requests);
  // The total that noteAnswer compares against, so it is set before the batch is returned to be
  // run.
  deviceCount_ = devices.size();

  std::weak_ptr<MXKInstructCommand> weakSelf = sharedAs<MXKInstructCommand>();
  for (const auto& operation : batch->remoteTaskOperations()) {
    std::weak_ptr<KXTRemoteTaskOperation> weakOperation = operation;
    // One timer per operation, keyed by its address, which remoteTaskDidFinish uses to find and
    // drop it. The weak pointers keep a waiting timer from prolonging the life of the command or
    // the operation.
    hangTimers_[operation.get()] = PFRunLoop::main().scheduleTimer(kHangInterval, [weakSelf, weakOperation] {
      auto self = weakSelf.lock();
      auto hung = weakOperation.lock();
      // The token stays until the finish: releasing it here would free this
      // block while it runs.
      if (self && hung) self->remoteTaskDidHang(hung);
    });
  }
  return batch;
}

std::string MXKInstructCommand::deviceIdentifierOf(const KXTRemoteTaskOperation& operation) const {
  auto request = std::dynamic_pointer_cast<MXKRemoteDeviceRequest>(operation.request());
  return request && request->deviceIdentifier() ? *request->deviceIdentifier() : std::string(LSKToolAbsentValueText);
}

std::string MXKInstructCommand::deviceNameOf(const KXTRemoteTaskOperation& operation) const {
  const auto device = deviceIdentifierOf(operation);
  // Falls back in steps: "Name (device)" when both maps know the device, "student identifier
  // (device)" without a name, and the bare device identifier without a student.
  auto student = studentOfDevice_.find(device);
  if (student == studentOfDevice_.end()) return device;
  auto name = nameOfStudent_.find(student->second);
  return (name == nameOfStudent_.end() ? student->second : name->second) + " (" + device + ")";
}

void MXKInstructCommand::remoteTaskDidHang(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  // Only a notice: the operation is not cancelled, and a late answer is still reported and
  // counted.
  if (!operation || operation->isFinished()) return;
  LSKToolLog("%@ hung", deviceNameOf(*operation));
}

void MXKInstructCommand::remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation || !mDeviceCommand || !showsProgress()) return;
  // The device command prints into a report, so its text can be put on one line behind the
  // device's name; progress with no output is not logged.
  auto report = mxk_instructReport([&] { mDeviceCommand->remoteTaskDidProgress(operation); });
  if (!report->output().empty()) LSKToolLog("%@: %@", deviceNameOf(*operation), report->output());
}

void MXKInstructCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  if (auto timer = hangTimers_.find(operation.get()); timer != hangTimers_.end()) {
    // Cancelled first, so that a device which has answered is not reported as hung afterwards.
    timer->second->cancel();
    hangTimers_.erase(timer);
  }
  bool failed = operation->error() != nullptr;
  // One device command serves every device: its status is this device's.
  if (mDeviceCommand) mDeviceCommand->setExitStatus(0);
  auto report = mxk_instructReport([&] {
    if (mDeviceCommand) mDeviceCommand->remoteTaskDidFinish(operation);
  });
  // A device whose answer its command could not use (a picture that could
  // not be saved) counts as failed too.
  if ((mDeviceCommand && mDeviceCommand->exitStatus() != 0) || !report->errors().empty()) failed = true;
  const auto name = deviceNameOf(*operation);
  if (failed) {
    auto why = report->errors();
    // The device command's own words come first; the operation's error is described only when the
    // command printed none.
    if (why.empty() && operation->error()) why = PFVerboseDescription(operation->error(), "unknown error");
    LSKToolLogError("Error: %@: %@", name, why.empty() ? std::string("failed") : why);
    // One failed device is enough to make the whole run end with status 1; later successes do not
    // reset it.
    setExitStatus(1);
  } else {
    LSKToolLog("%@: %@", name, report->output().empty() ? std::string("done") : report->output());
  }
  noteAnswer(failed);
}

void MXKInstructCommand::noteAnswer(bool failed) {
  ++answeredCount_;
  if (failed) ++failedCount_;
  // The last answer is left out because the summary below covers it.
  if (deviceCount_ >= kProgressThreshold && answeredCount_ < deviceCount_ && showsProgress()) {
    // Whole tenths limit the lines: with 40 devices the 4th answer gives 1, the 5th to 7th give 1
    // again and stay silent, and the 8th gives 2.
    const std::size_t tenths = answeredCount_ * 10 / deviceCount_;
    if (tenths > reportedTenths_) {
      reportedTenths_ = tenths;
      LSKToolLogError("%zu of %zu devices answered", answeredCount_, deviceCount_);
    }
  }
  if (deviceCount_ > 1 && answeredCount_ == deviceCount_)
    LSKToolLog("%zu devices: %zu succeeded, %zu failed", deviceCount_, deviceCount_ - failedCount_, failedCount_);
}
