/*
 * Keeps a list of the providers that answer, by looking again whenever a watched folder changes.
 * start() and the watches lead through scheduleLook() to look(), which probes each described
 * candidate; probeDidFinish() counts the probes down, and finishLook() publishes the candidates
 * that answered. Each look takes a new generation number, and probe callbacks carry the number
 * they were made under, so those from an earlier look or from before stop() are dropped. Callbacks
 * hold the finder weakly, so a pending one does not keep it alive.
 */
#include "platform/gradekit/GKTContextProviderServiceFinder.h"

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFFileEventSource.h"
#include "platform/foundation/PFFileManager.h"
#include "platform/foundation/PFLogger.h"
#include "platform/foundation/PFPath.h"
#include "platform/foundation/PFRunLoop.h"

namespace {
constexpr std::size_t kMaximumDescriptionBytes = 64 * 1024;

const PFLogger& contextProviderServiceFinderLogger() {
  static const PFLogger log("Gradekit", "ContextProviders");
  return log;
}

// Compares descriptions, not pointers, because each look builds new service objects. The order
// counts: the same services in another order are a change.
bool sameServices(const std::vector<GKTContextProviderServiceRef>& a, const std::vector<GKTContextProviderServiceRef>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!(a[i]->providerDescription() == b[i]->providerDescription())) return false;
  return true;
}
}  // namespace

GKTContextProviderServiceFinder::~GKTContextProviderServiceFinder() {
  // Services and watches belong to the main thread; the last holder may not.
  auto release = [candidates = std::move(candidates_), watches = std::move(watches_)] {
    for (const auto& candidate : candidates) candidate->disconnect();
  };
  if (PFIsMainThread()) {
    release();
    return;
  }
  // The block owns the moved lists, so the candidates outlive this object until the main loop has
  // disconnected them.
  PFRunLoop::main().performBlock(std::move(release));
}

void GKTContextProviderServiceFinder::start() {
  PF_ASSERT_MAIN_THREAD();
  // A second start() would otherwise add a second set of watches.
  if (running_) return;
  running_ = true;
  auto& files = PFFileManager::defaultManager();
  std::weak_ptr<GKTContextProviderServiceFinder> weak = sharedAs<GKTContextProviderServiceFinder>();
  for (const auto& folder : {GKTContextProviderService::descriptionsDirectory(), GKTContextProviderService::socketsDirectory()}) {
    PFErrorRef error;
    if (!files.createDirectoryAtPath(folder, true, 0700, &error)) {
      contextProviderServiceFinderLogger().error("Cannot make the folder %{public}@: %{public}@", folder, PFVerboseDescription(error));
      // Only this folder goes unwatched; the other one and the first look still go ahead.
      continue;
    }
    auto watch = PFFileEventSource::watchPath(folder, PFFileEventSource::Write, [weak](std::uint32_t) {
      if (auto self = weak.lock()) self->scheduleLook();
    });
    if (watch) watches_.push_back(watch.value());
    else contextProviderServiceFinderLogger().error("Cannot watch %{public}@: %{public}@", folder, PFVerboseDescription(watch.error()));
  }
  scheduleLook();
}

void GKTContextProviderServiceFinder::stop() {
  PF_ASSERT_MAIN_THREAD();
  if (!running_) return;
  running_ = false;
  // Probe completions still under way now carry an old number and are ignored.
  ++generation_;
  for (const auto& watch : watches_) watch->cancel();
  watches_.clear();
  probeTimer_.reset();
  for (const auto& candidate : candidates_) candidate->disconnect();
  candidates_.clear();
  outstanding_ = 0;
}

void GKTContextProviderServiceFinder::scheduleLook() {
  // Folds a burst of folder events into one look: five events before the block runs post one
  // block.
  if (lookScheduled_ || !running_) return;
  lookScheduled_ = true;
  std::weak_ptr<GKTContextProviderServiceFinder> weak = sharedAs<GKTContextProviderServiceFinder>();
  PFRunLoop::main().performBlock([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared even if the finder has stopped meanwhile, or a later start() could never schedule a
    // look.
    self->lookScheduled_ = false;
    if (self->running_) self->look();
  });
}

void GKTContextProviderServiceFinder::look() {
  const auto generation = ++generation_;
  // A look that is still probing is abandoned here without a report; this one starts over with
  // fresh candidates.
  for (const auto& candidate : candidates_) candidate->disconnect();
  candidates_.clear();
  auto& files = PFFileManager::defaultManager();
  const auto folder = GKTContextProviderService::descriptionsDirectory();
  const auto names = files.contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{});
  for (const auto& name : names) {
    if (PFPathExtension(name) != "plist") continue;
    const auto path = PFPathByAppendingComponent(folder, name);
    PFErrorRef error;
    auto data = files.contentsAtPath(path, kMaximumDescriptionBytes, &error);
    auto description = data ? GKTContextProviderDescription::descriptionWithData(*data, &error) : std::nullopt;
    // A failed read and a failed parse both end here, and cost only the one provider.
    if (!description) {
      contextProviderServiceFinderLogger().error("Ignoring the context provider description %{public}@: %{public}@", path,
                     PFVerboseDescription(error));
      continue;
    }
    candidates_.push_back(std::make_shared<GKTContextProviderService>(std::move(*description)));
  }
  // Runs parallel to candidates_: entry i belongs to candidate i. It starts as false, so a
  // candidate that stays silent counts as not answering.
  answered_.assign(candidates_.size(), false);
  outstanding_ = candidates_.size();
  if (outstanding_ == 0) return finishLook();
  std::weak_ptr<GKTContextProviderServiceFinder> weak = sharedAs<GKTContextProviderServiceFinder>();
  probeTimer_ = PFRunLoop::main().scheduleTimer(kProbeTimeout, [weak, generation] {
    auto self = weak.lock();
    if (self && self->generation_ == generation && self->outstanding_ > 0) self->finishLook();
  });
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    candidates_[i]->connectWithTimeoutCompletionHandler(kProbeTimeout, [weak, generation, i](PFErrorRef error) {
      if (auto self = weak.lock()) self->probeDidFinish(generation, i, error == nullptr);
    });
  }
}

void GKTContextProviderServiceFinder::probeDidFinish(std::uint64_t generation, std::size_t index, bool answered) {
  // After the generation check the index refers to the same candidate list the probe was started
  // from.
  if (generation != generation_ || index >= candidates_.size() || outstanding_ == 0) return;
  answered_[index] = answered;
  // The probe's connection is not kept: users connect when they need one.
  candidates_[index]->disconnect();
  // With three candidates, the third completion ends the look at once; if only two come, the timer
  // ends it with what has answered.
  if (--outstanding_ == 0) finishLook();
}

void GKTContextProviderServiceFinder::finishLook() {
  // Zeroed first, because the generation is still the current one: an answer that comes after the
  // timer ended the look is stopped by the zero check in probeDidFinish().
  outstanding_ = 0;
  probeTimer_.reset();
  std::vector<GKTContextProviderServiceRef> live;
  for (std::size_t i = 0; i < candidates_.size(); ++i) {
    candidates_[i]->disconnect();
    if (answered_[i]) live.push_back(candidates_[i]);
    else contextProviderServiceFinderLogger().info("The context provider %{public}@ did not answer", candidates_[i]->extensionIdentifier());
  }
  candidates_.clear();
  // Without reported_, a first look that finds nobody would equal the initially empty list and
  // never be reported.
  if (reported_ && sameServices(live, availableServices_)) return;
  reported_ = true;
  availableServices_ = std::move(live);
  auto self = sharedAs<GKTContextProviderServiceFinder>();
  // Later turn: a look with no providers ends inside start().
  PFRunLoop::main().performBlock([weak = std::weak_ptr(self)] {
    auto finder = weak.lock();
    // After a stop() in between, the delegate hears nothing, though availableServices_ already
    // holds the new list.
    if (!finder || !finder->running_) return;
    if (auto delegate = finder->delegate_.lock()) delegate->serviceFinderDidUpdateServices(finder);
  });
}
