#include "MentorixKit/tool/MXKInstructCommand.h"

#include <algorithm>
#include <cstdint>

#include "MentorixKit/protocol/MXKDeviceRequestWrappers.h"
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
    if (index + length > text.size()) return false;
    for (std::size_t next = 1; next < length; ++next) {
      const auto continuation = static_cast<unsigned char>(text[index + next]);
      if ((continuation & 0xc0) != 0x80) return false;
      codePoint = (codePoint << 6) | (continuation & 0x3f);
    }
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
  std::sort(sorted.begin(), sorted.end());
  std::string names;
  for (const auto& name : sorted) names += (names.empty() ? "" : ", ") + name;
  return names;
}
}  // namespace

MXKInstructCommand::~MXKInstructCommand() {
  for (auto& [operation, timer] : hangTimers_) timer->cancel();
}

std::optional<std::vector<std::string>> MXKInstructCommand::deviceIdentifiersFromText(const std::string& text) {
  if (!mxk_instructTextIsUTF8(text)) return std::nullopt;
  std::vector<std::string> identifiers;
  std::string piece;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      if (!piece.empty()) identifiers.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) identifiers.push_back(std::move(piece));
  return identifiers;
}

bool MXKInstructCommand::failWith(const std::string& message, int status) {
  LSKToolLogError("%@", message);
  failureReported_ = true;
  failureStatus_ = status;
  return false;
}

void MXKInstructCommand::prepareWithArguments(const LSKToolArgumentList& arguments) {
  if (!parseArguments(arguments)) endWithRefusal();
}

void MXKInstructCommand::runWithClientArguments(const std::shared_ptr<KXTTaskClient>& client,
                                                const LSKToolArgumentList& arguments) {
  auto operation = operationWithClientArguments(client, arguments);
  if (operation) return runOperation(operation);
  endWithRefusal();
}

void MXKInstructCommand::endWithRefusal() {
  // A failure that was told needs no usage after it.
  if (failureReported_) return LSKToolExit(failureStatus_);
  endWithUsageError(argumentsRefusal());
}

bool MXKInstructCommand::parseArguments(const LSKToolArgumentList& arguments) {
  deviceRequest_.reset();
  devices_.clear();
  if (arguments.empty() || arguments.front().empty()) {
    refuseArguments("missing the device identifier (or '-' to read them from standard input)");
    return false;
  }

  const LSKToolArgumentList rest(arguments.begin() + 1, arguments.end());
  LSKToolArgumentList remaining;
  mDeviceCommand.reset();
  if (auto resolver = delegate()) mDeviceCommand = resolver->toolCommandCommandFromArgumentsRemainingArguments(*this, rest, &remaining);

  std::vector<std::string>& devices = devices_;
  if (arguments.front() == "-") {
    auto text = LSKToolCurrentOutputSink()->readStandardInput(kMaximumDeviceListLength);
    if (!text)
      return failWith(PFFormat("Error: Could not read the device identifiers from standard input (at most %zu bytes).",
                               kMaximumDeviceListLength));
    auto identifiers = deviceIdentifiersFromText(*text);
    if (!identifiers) return failWith("Error: The device identifiers on standard input are not UTF-8 text.");
    devices = std::move(*identifiers);
  } else {
    devices.push_back(arguments.front());
  }

  if (mDeviceCommand && mDeviceCommand->isKindOfClass(kMXKInstructLocalOnlyCommandClassName))
    return failWith("Error: Create root can only be run locally.");
  if (devices.empty()) return failWith("Error: No devices specified.");
  if (!mDeviceCommand) {
    refuseArguments(rest.empty() ? "missing the device command (one of: " + mxk_instructDeviceCommandNames() + ")"
                                 : "'" + rest.front() + "' is not a device command (one of: " +
                                       mxk_instructDeviceCommandNames() + ")");
    return false;
  }

  std::shared_ptr<KXTTaskRequest> request;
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
    std::weak_ptr<MXKInstructCommand> weakSelf = sharedAs<MXKInstructCommand>();
    deviceCommand->setDeviceNamer([weakSelf](const KXTRemoteTaskOperation& operation) {
      auto self = weakSelf.lock();
      return self ? self->deviceIdentifierOf(operation) : std::string();
    });
  }

  std::vector<std::shared_ptr<KXTTaskRequest>> requests;
  requests.reserve(devices.size());
  for (const auto& device : devices) {
    auto wrapper = std::make_shared<MXKRemoteDeviceRequest>();
    wrapper->setDeviceIdentifier(device);
    wrapper->setRemoteRequest(request);
    requests.push_back(std::move(wrapper));
  }
  auto batch = std::make_shared<KXTBatchRemoteTaskOperation>(client, requests);
  deviceCount_ = devices.size();

  std::weak_ptr<MXKInstructCommand> weakSelf = sharedAs<MXKInstructCommand>();
  for (const auto& operation : batch->remoteTaskOperations()) {
    std::weak_ptr<KXTRemoteTaskOperation> weakOperation = operation;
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

void MXKInstructCommand::remoteTaskDidHang(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation || operation->isFinished()) return;
  LSKToolLog("%@ hung", deviceIdentifierOf(*operation));
}

void MXKInstructCommand::remoteTaskDidProgress(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  LSKToolLog("%@ PROGRESS:", deviceIdentifierOf(*operation));
  if (mDeviceCommand) mDeviceCommand->remoteTaskDidProgress(operation);
}

void MXKInstructCommand::remoteTaskDidFinish(const std::shared_ptr<KXTRemoteTaskOperation>& operation) {
  if (!operation) return;
  if (auto timer = hangTimers_.find(operation.get()); timer != hangTimers_.end()) {
    timer->second->cancel();
    hangTimers_.erase(timer);
  }
  const bool failed = operation->error() != nullptr;
  LSKToolLog(failed ? "%@ FAILED:" : "%@ SUCCEEDED:", deviceIdentifierOf(*operation));
  if (mDeviceCommand) mDeviceCommand->remoteTaskDidFinish(operation);
  // A device whose answer its command could not use (a picture that could
  // not be saved) counts as failed too.
  if (failed || (mDeviceCommand && mDeviceCommand->exitStatus() != 0)) setExitStatus(1);
  noteAnswer(failed);
}

void MXKInstructCommand::noteAnswer(bool failed) {
  ++answeredCount_;
  if (failed) ++failedCount_;
  if (deviceCount_ >= kProgressThreshold && answeredCount_ < deviceCount_) {
    const std::size_t tenths = answeredCount_ * 10 / deviceCount_;
    if (tenths > reportedTenths_) {
      reportedTenths_ = tenths;
      LSKToolLogError("%zu of %zu devices answered", answeredCount_, deviceCount_);
    }
  }
  if (deviceCount_ > 1 && answeredCount_ == deviceCount_)
    LSKToolLog("%zu devices: %zu succeeded, %zu failed", deviceCount_, deviceCount_ - failedCount_, failedCount_);
}
