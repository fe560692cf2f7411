#pragma once
// The data store of the education-progress framework in this process: the
// contexts that providers published, the observers of its changes and the
// teacher's syncing setting. Main thread; every completion and observer call
// comes on a later turn of the main loop, never inside the call.
//
// Contexts live in memory: providers publish them when asked to update the
// descendants of a context (GKTContextProviderService), so a process fills
// its store by asking. The syncing setting is kept in the user-defaults suite
// "com.vorel.Gradekit", shared by the processes of the user.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/foundation/PFObject.h"
#include "platform/foundation/PFValue.h"
#include "platform/gradekit/GKTContext.h"
#include "platform/gradekit/GKTDataObserver.h"
#include "platform/gradekit/GKTQuery.h"

class PFUserDefaults;

class GKTDataStore : public PFObject {
 public:
  static const std::shared_ptr<GKTDataStore>& shared();
  GKTDataStore() = default;
  ~GKTDataStore() override;

  // Runs the query; its completion gets the matching contexts, sorted.
  void executeQuery(const std::shared_ptr<GKTQuery>& query);

  // Registering twice is once; deregistering an unknown observer does nothing.
  void registerDataObserver(const std::shared_ptr<GKTDataObserver>& observer);
  void deregisterDataObserver(const std::shared_ptr<GKTDataObserver>& observer);
  std::size_t dataObserverCount() const { return observers_.size(); }

  // The completion gets a boolean number (NO until set) or the read error.
  void shouldSyncTeacherBrowsedContextsWithCompletion(std::function<void(PFValue value, PFErrorRef error)> completion);
  void setShouldSyncTeacherBrowsedContextsCompletion(bool shouldSync, std::function<void(PFErrorRef error)> completion);

  // What a provider of `appIdentifier` answered for the context at `path`:
  // that context (optional) and its descendants, each with its identifier
  // path, replace the app's descendants below `path`. The answer is refused
  // whole (invalid answer, the store unchanged) when a context lies outside
  // `path`, names a path twice, has an identifier that is not its path's
  // last one, or hangs below a context that is neither in the answer nor
  // `path` itself. The store sets each context's object ID, parent and app.
  [[nodiscard]] bool replaceContextsOfAppBelowPath(const std::string& appIdentifier, const std::vector<std::string>& path,
                                     const std::vector<GKTContextRef>& contexts, PFErrorRef* error);
  // Forgets every context of the app.
  void removeContextsOfApp(const std::string& appIdentifier);

  // The store's object ID of the app's context at `path`.
  static std::string objectIDForContextPath(const std::string& appIdentifier, const std::vector<std::string>& path);

 private:
  void notifyObserversOfChangedContexts(const std::vector<GKTContextRef>& changed);
  PFUserDefaults& settings();

  std::map<std::string, GKTContextRef> contextsByObjectID_;
  std::vector<std::shared_ptr<GKTDataObserver>> observers_;
  std::shared_ptr<PFUserDefaults> settings_;
};
