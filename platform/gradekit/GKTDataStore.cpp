/*
 * Holds the contexts of all apps in one map keyed by object ID, a string built from the app
 * identifier and the escaped identifier path, so everything below a context shares its ID and a
 * slash as prefix. Providers' answers come in through replaceContextsOfAppBelowPath(), which
 * checks the whole answer before it touches the map; queries read the map, and observers are told
 * of what was removed and added. Results are settled during the call, and completions and observer
 * blocks are posted to the main loop.
 */
#include "platform/gradekit/GKTDataStore.h"

#include <algorithm>
#include <set>

#include "platform/foundation/PFAssert.h"
#include "platform/foundation/PFRunLoop.h"
#include "platform/foundation/PFUserDefaults.h"
#include "platform/gradekit/GKTError.h"

namespace {
constexpr const char* kSettingsSuite = "com.vorel.Gradekit";
constexpr const char* kShouldSyncKey = "shouldSyncTeacherBrowsedContexts";

// One path component of an object ID: "/" and "%" (and control bytes) are
// escaped, so distinct paths never give the same ID.
std::string escaped(const std::string& component) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so bytes from 0x80 up, as in UTF-8 text, are not negative; they would otherwise pass
  // the test below 0x20 and give a bad index into hex.
  for (unsigned char c : component) {
    if (c == '/' || c == '%' || c < 0x20 || c == 0x7F) {
      out += '%';
      // The high half comes first: "/" is 0x2F, so "a/b" becomes "a%2Fb".
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool hasPrefix(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  // A path is a prefix of itself, and the empty path is a prefix of every path. The size test
  // comes first because std::equal reads as many elements of path as prefix has.
  return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

PFErrorRef invalidAnswer(const std::string& appIdentifier, const std::string& reason) {
  return GKTErrorWithCodeAndUserInfo(GKTErrorInvalidProviderAnswer,
                                     {{PFLocalizedFailureReasonErrorKey, reason}, {"appIdentifier", appIdentifier}});
}
}  // namespace

const std::shared_ptr<GKTDataStore>& GKTDataStore::shared() {
  // Never destroyed: the app's objects reach it as they go at exit.
  static const auto* store = new std::shared_ptr<GKTDataStore>(std::make_shared<GKTDataStore>());
  return *store;
}

GKTDataStore::~GKTDataStore() = default;

std::string GKTDataStore::objectIDForContextPath(const std::string& appIdentifier,
                                                 const std::vector<std::string>& path) {
  std::string id = "gkt-context:" + escaped(appIdentifier);
  // App "x" with path {"a", "b/c"} gives "gkt-context:x/a/b%2Fc"; an empty path gives just
  // "gkt-context:x".
  for (const auto& component : path) id += "/" + escaped(component);
  return id;
}

void GKTDataStore::executeQuery(const std::shared_ptr<GKTQuery>& query) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(query != nullptr);
  std::vector<GKTContextRef> results;
  if (query->objectType() == GKTEntity::Context) {
    for (const auto& [id, context] : contextsByObjectID_)
      if (query->predicate().evaluateWithContext(*context)) results.push_back(context);
  }
  const auto& descriptors = query->sortDescriptors();
  // The results come in the map's order, by object ID, and a stable sort leaves contexts that tie
  // in that order, so equal queries on the same contents give equal lists.
  std::stable_sort(results.begin(), results.end(),
                   [&](const GKTContextRef& a, const GKTContextRef& b) { return GKTSortsBefore(descriptors, *a, *b); });
  if (!query->completion()) return;
  // The completion and the results are captured now, so changes to the query or the store before
  // the block runs do not alter the list.
  PFRunLoop::main().performBlock([completion = query->completion(), results = std::move(results)]() mutable {
    completion(std::move(results), nullptr);
  });
}

void GKTDataStore::registerDataObserver(const std::shared_ptr<GKTDataObserver>& observer) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(observer != nullptr);
  // Observers are compared by pointer. The store keeps a strong reference until the observer is
  // deregistered.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void GKTDataStore::deregisterDataObserver(const std::shared_ptr<GKTDataObserver>& observer) {
  PF_ASSERT_MAIN_THREAD();
  std::erase(observers_, observer);
}

void GKTDataStore::notifyObserversOfChangedContexts(const std::vector<GKTContextRef>& changed) {
  if (changed.empty()) return;
  for (const auto& observer : observers_) {
    if (observer->objectType() != GKTEntity::Context) continue;
    const auto& predicate = observer->predicate();
    // One match is enough, so an observer gets one call per store change, however many contexts it
    // touched.
    const bool touches = !predicate || std::any_of(changed.begin(), changed.end(), [&](const GKTContextRef& c) {
                           return predicate->evaluateWithContext(*c);
                         });
    if (!touches) continue;
    // Held weakly: a deregistered observer that is gone hears nothing more.
    PFRunLoop::main().performBlock([weak = std::weak_ptr<GKTDataObserver>(observer)] {
      auto alive = weak.lock();
      if (alive && alive->dataChanged()) alive->dataChanged()();
    });
  }
}

bool GKTDataStore::replaceContextsOfAppBelowPath(const std::string& appIdentifier,
                                                 const std::vector<std::string>& path,
                                                 const std::vector<GKTContextRef>& contexts, PFErrorRef* error) {
  PF_ASSERT_MAIN_THREAD();
  if (appIdentifier.empty()) return PFSetError(error, invalidAnswer(appIdentifier, "The provider has no app identifier."));
  // Serves three ends: finding duplicates, checking parents, and picking the stored contexts that
  // the answer replaces.
  std::set<std::vector<std::string>> paths;
  for (const auto& context : contexts) {
    if (!context) return PFSetError(error, invalidAnswer(appIdentifier, "The answer holds no context."));
    const auto contextPath = context->identifierPath();
    if (!hasPrefix(contextPath, path))
      return PFSetError(error, invalidAnswer(appIdentifier, "A context lies outside the path asked for."));
    // The context at the empty path has no last component to compare with.
    if (!contextPath.empty() && context->identifier() != contextPath.back())
      return PFSetError(error, invalidAnswer(appIdentifier, "A context's identifier is not its path's last."));
    if (!paths.insert(contextPath).second)
      return PFSetError(error, invalidAnswer(appIdentifier, "The answer names a context path twice."));
  }
  // A separate pass, once all paths are known, so an answer may list a child before its parent.
  // For path {"a"}, a context at {"a", "b", "c"} needs {"a", "b"} in the answer, while {"a", "b"}
  // itself needs nothing more.
  for (const auto& contextPath : paths) {
    if (contextPath.size() <= path.size()) continue;
    const std::vector<std::string> parent(contextPath.begin(), contextPath.end() - 1);
    if (parent != path && !paths.contains(parent))
      return PFSetError(error, invalidAnswer(appIdentifier, "A context hangs below a context the answer lacks."));
  }

  std::vector<GKTContextRef> changed;
  // The closing slash keeps siblings out: below "a" it matches "a/b" but neither "ab" nor "a"
  // itself. Slashes inside components are escaped, so a slash here is a separator.
  const std::string prefix = objectIDForContextPath(appIdentifier, path) + "/";
  for (auto it = contextsByObjectID_.begin(); it != contextsByObjectID_.end();) {
    const bool below = it->first.compare(0, prefix.size(), prefix) == 0;
    // Covers the context at `path` itself, which goes only if the answer brings a new one. The app
    // is compared too, since two apps may use equal paths.
    const bool replaced = paths.contains(it->second->identifierPath()) && it->second->appIdentifier() == appIdentifier;
    if (below || replaced) {
      // Removed contexts are reported as well, so an observer whose predicate matched only the old
      // state still hears of the change.
      changed.push_back(it->second);
      it = contextsByObjectID_.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& answered : contexts) {
    // The IDs are set on a copy, which leaves the caller's contexts as they were.
    auto context = answered->copy();
    const auto contextPath = context->identifierPath();
    context->setAppIdentifier(appIdentifier);
    context->setObjectID(objectIDForContextPath(appIdentifier, contextPath));
    if (contextPath.empty()) {
      context->setParentObjectID(std::nullopt);
    } else {
      const std::vector<std::string> parent(contextPath.begin(), contextPath.end() - 1);
      // Set even when the parent is not stored, as when the answer leaves out the context at
      // `path`.
      context->setParentObjectID(objectIDForContextPath(appIdentifier, parent));
    }
    contextsByObjectID_[context->objectID()] = context;
    changed.push_back(context);
  }
  notifyObserversOfChangedContexts(changed);
  return true;
}

void GKTDataStore::removeContextsOfApp(const std::string& appIdentifier) {
  PF_ASSERT_MAIN_THREAD();
  std::vector<GKTContextRef> changed;
  std::erase_if(contextsByObjectID_, [&](const auto& entry) {
    if (entry.second->appIdentifier() != appIdentifier) return false;
    // Collected before the map lets go of it, because observers' predicates are evaluated on it
    // afterwards. For an app without contexts the list stays empty and nobody is notified.
    changed.push_back(entry.second);
    return true;
  });
  notifyObserversOfChangedContexts(changed);
}

PFUserDefaults& GKTDataStore::settings() {
  // Opened at first use, then kept for the life of the store.
  if (!settings_) settings_ = std::make_shared<PFUserDefaults>(kSettingsSuite);
  return *settings_;
}

void GKTDataStore::shouldSyncTeacherBrowsedContextsWithCompletion(
    std::function<void(PFValue value, PFErrorRef error)> completion) {
  PF_ASSERT_MAIN_THREAD();
  PF_PARAMETER_ASSERT(completion != nullptr);
  // Read during the call: a value set before the completion runs does not change what it gets.
  const bool value = settings().boolForKey(kShouldSyncKey);
  PFRunLoop::main().performBlock([completion = std::move(completion), value] { completion(PFValue(value), nullptr); });
}

void GKTDataStore::setShouldSyncTeacherBrowsedContextsCompletion(bool shouldSync,
                                                                 std::function<void(PFErrorRef error)> completion) {
  PF_ASSERT_MAIN_THREAD();
  PFErrorRef error;
  // A failure is in `error`, which the completion gets.
  (void)settings().setObjectForKey(PFValue(shouldSync), kShouldSyncKey, &error);
  // The value has been handed to the settings by now; without a completion only the outcome is
  // dropped.
  if (!completion) return;
  PFRunLoop::main().performBlock([completion = std::move(completion), error] { completion(error); });
}
