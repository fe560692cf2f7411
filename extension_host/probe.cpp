// mentorixd-probe: asks the teacher daemon of $LESSONARY_HOME for its state
// through the app-side daemon proxy, as the app would, and prints it; with
// --quit it then asks the daemon to quit. For the benchmarks, --create N
// first makes N classes and --fetch N then fetches all classes N times, one
// request after another. Status 0 when the daemon answered every request.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "MentorixKit/catalog/MXKCourseResultPayloads.h"
#include "MentorixKit/core/setup/MXK.h"
#include "MentorixKit/core/primitives/MXKConcretePrimitives.h"
#include "MentorixKit/protocol/MXKCourseRequests.h"
#include "MentorixKit/protocol/MXKDaemonControlRequests.h"
#include "MentorixKit/protocol/MXKDaemonState.h"
#include "MentorixKit/protocol/MXKMentorixDaemonProxy.h"
#include "platform/foundation/PFJSON.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/kestrix/KXTOperationQueue.h"
#include "platform/kestrix/KXTRemoteTaskOperation.h"
#include "platform/lessonarykit/transport/LSKCurrentPlatformMentorixdTransportProvider.h"
#include "LessonaryVersion.h"

namespace {
constexpr double kWaitSeconds = 10.0;

KXTRemoteTaskOperationRef perform(const std::shared_ptr<MXKMentorixDaemonProxy>& proxy,
                                  std::shared_ptr<KXTTaskRequest> request) {
  auto operation = proxy->operationForRequest(std::move(request));
  KXTOperationQueue::lsk_backgroundQueue()->addOperation(operation);
  PFRunLoop::main().runUntil([&] { return operation->isFinished(); }, kWaitSeconds);
  return operation;
}

constexpr const char* kProbeUsage = "usage: mentorixd-probe [--create N] [--fetch N] [--quit] [--help] [--version]";

std::string describe(const PFValue& value) {
  if (auto json = PFJSON::serialize(value, PFJSONWritingPrettyPrinted | PFJSONWritingWithoutEscapingSlashes, nullptr)) {
    return *json;
  }
  return value.description();
}
}  // namespace

int main(int argc, char** argv) {
  bool quit = false;
  long creates = 0, fetches = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      // Asked for: the usage alone, and nothing is sent.
      std::printf("%s\n", kProbeUsage);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("mentorixd-probe %s\n", LESSONARY_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--quit") == 0) {
      quit = true;
    } else if (std::strcmp(argv[i], "--create") == 0 || std::strcmp(argv[i], "--fetch") == 0) {
      char* end = nullptr;
      long count = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (!end || end == argv[i + 1] || *end != '\0' || count < 0 || count > 100000) {
        std::fprintf(stderr, "mentorixd-probe: %s needs a count from 0 to 100000\n%s\n", argv[i], kProbeUsage);
        return 2;
      }
      (std::strcmp(argv[i], "--create") == 0 ? creates : fetches) = count;
      ++i;
    } else {
      std::fprintf(stderr, "mentorixd-probe: unknown option '%s'\n%s\n", argv[i], kProbeUsage);
      return 2;
    }
  }
  // The proxy reports every connection attempt; a probe shows only failures
  // unless asked for more.
  ::setenv("LESSONARY_LOG_LEVEL", "error", 0);
  MXK::setUpWithPrimitives(std::make_shared<MXKConcretePrimitives>());
  const std::string socket = LSKCurrentPlatformMentorixdTransportProvider::socketPath();
  // Nothing listening is told at once, as the tool tells it, rather than
  // after the proxy's retries have run out (a socket the service manager
  // holds answers, and its connection starts the daemon).
  auto provider = std::make_shared<LSKCurrentPlatformMentorixdTransportProvider>();
  std::optional<PFErrorRef> dialled;
  provider->fetchTransportWithCompletion([&](KXTTransportRef transport, PFErrorRef error) {
    if (transport) transport->close();
    dialled = transport ? nullptr : (error ? error : PFError::posixError(ECONNREFUSED));
  });
  PFRunLoop::main().runUntil([&] { return dialled.has_value(); }, kWaitSeconds);
  if (!dialled || *dialled) {
    const auto& error = dialled ? *dialled : PFError::posixError(ETIMEDOUT);
    std::string message = error->localizedDescription();
    if (const auto suggestion = error->localizedRecoverySuggestion(); !suggestion.empty()) message += " " + suggestion;
    std::fprintf(stderr, "mentorixd-probe: %s\n", message.c_str());
    return 1;
  }
  auto proxy = MXKMentorixDaemonProxy::proxyWithLessonaryAppBundleURLIsLocal(
      std::nullopt, false, provider);
  if (!PFRunLoop::main().runUntil([&] { return proxy->currentStateName() == "Connected"; }, kWaitSeconds)) {
    std::fprintf(stderr, "mentorixd-probe: no teacher daemon answers on %s\n", socket.c_str());
    return 1;
  }

  auto fetch = perform(proxy, std::make_shared<MXKFetchMentorixDaemonStateRequest>());
  auto result = std::dynamic_pointer_cast<MXKFetchMentorixDaemonStateResultObject>(fetch->resultObject());
  if (!fetch->isFinished() || !result || !result->daemonState()) {
    std::fprintf(stderr, "mentorixd-probe: the daemon did not report its state: %s\n",
                 fetch->error() ? fetch->error()->verboseDescription().c_str() : "no answer");
    return 1;
  }
  std::printf("mentorixd State (%s):\n%s\n", socket.c_str(),
              describe(PFValue(result->daemonState()->dictionaryRepresentation())).c_str());

  for (long i = 0; i < creates; ++i) {
    auto create = perform(proxy, std::make_shared<MXKCreateCourseRequest>(
                                     "Class " + std::to_string(i), std::nullopt, std::nullopt, std::nullopt,
                                     std::nullopt, MXKStringList(), MXKStringList(), std::nullopt));
    if (!create->isFinished() || create->error()) {
      std::fprintf(stderr, "mentorixd-probe: create %ld failed\n", i);
      return 1;
    }
  }
  for (long i = 0; i < fetches; ++i) {
    auto fetched = perform(proxy, std::make_shared<MXKFetchCoursesRequest>());
    if (!fetched->isFinished() || !std::dynamic_pointer_cast<MXKFetchCoursesResultObject>(fetched->resultObject())) {
      std::fprintf(stderr, "mentorixd-probe: fetch %ld failed\n", i);
      return 1;
    }
  }

  if (quit) {
    // The daemon ends its process at once, so the request ends with the
    // connection rather than with a result.
    perform(proxy, std::make_shared<MXKQuitMentorixdRequest>());
    std::printf("Asked the daemon to quit.\n");
  }
  return 0;
}
