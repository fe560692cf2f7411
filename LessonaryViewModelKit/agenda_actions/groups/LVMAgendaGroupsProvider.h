#pragma once
// The teacher-made student groups of every class the teacher has, fetched
// from the daemon for the agenda editor, which hands each result down to its
// rows, their inspector details and action view models: they name an
// action's target group and offer the groups in the target menu.
//
// One fetch asks for each class's groups (one request per class) and
// publishes them all together once every request has ended. The classes are
// fetched again when they change, and when the daemon says the groups
// changed, so a group made in a running class reaches an open editor. Only
// the newest fetch publishes: one that ends after a newer one has started is
// dropped, so the groups of a class that is gone never come back. Main
// thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fleetwise/FWFControlGroupIdentifier.h"
#include "platform/foundation/PFError.h"
#include "platform/foundation/PFNotificationCenter.h"
#include "platform/foundation/PFObject.h"
#include "platform/publish/PassthroughSubject.h"

class KXTOperation;
class MXKCourse;
class MXKMentorixDaemonProxy;
class MXKTeacherCreatedGroup;

// One fetch's groups, of all classes together, shared by reference among
// its users. The two dictionaries are made on first read; of two groups with
// the same key, the one met later in `groups` wins.
class LVMAgendaCustomGroups {
 public:
  using Group = std::shared_ptr<MXKTeacherCreatedGroup>;
  using Groups = std::vector<Group>;
  explicit LVMAgendaCustomGroups(Groups groups) : groups_(std::move(groups)) {}

  const Groups& groups() const { return groups_; }
  const std::map<std::string, Group>& groupsByName() const;
  const std::map<std::string, Group>& groupsByIdentifier() const;

 private:
  Groups groups_;
  mutable std::optional<std::map<std::string, Group>> groupsByName_;
  mutable std::optional<std::map<std::string, Group>> groupsByIdentifier_;
};

class LVMAgendaGroupsProvider : public PFObject {
 public:
  using CustomGroups = LVMAgendaCustomGroups;
  using CustomGroupsRef = std::shared_ptr<const CustomGroups>;

  LVMAgendaGroupsProvider() = default;
  ~LVMAgendaGroupsProvider() override;

  // Each fetch's result; never fails, never sends none.
  const pub::PassthroughSubject<CustomGroupsRef, PFErrorRef>& customGroupsSubject() const {
    return customGroupsSubject_;
  }
  // Fetches when the set of classes differs from the last one's (classes
  // without an identifier are skipped); the same classes fetch nothing.
  void refreshWith(const std::vector<std::shared_ptr<MXKCourse>>& courses,
                   const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy);

 private:
  void fetchCustomGroups();
  void fetchAllGroupsOperationDidFinish(std::uint64_t generation,
                                        const std::vector<std::shared_ptr<KXTOperation>>& operations);
  void followGroupChanges(const std::shared_ptr<MXKMentorixDaemonProxy>& daemonProxy);

  pub::PassthroughSubject<CustomGroupsRef, PFErrorRef> customGroupsSubject_;
  // By their text form, which names a class exactly.
  std::map<std::string, FWFControlGroupIdentifierRef> courseIDs_;
  std::shared_ptr<MXKMentorixDaemonProxy> daemonProxy_;
  // Counts fetches; a completion of an older one is dropped.
  std::uint64_t generation_ = 0;
  PFCancelableRef groupsObservation_;
};
