#pragma once
// The school directory's class edits computed from two courses: what changes
// between a stored course (or none, for a new class) and the edited one, as
// the directory's property set; and whether a directory class already shows
// a property set.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/PFError.h"
#include "platform/lessonarykit/vsm/LSKVSMCourse.h"
#include "platform/lessonarykit/vsm/LSKVSMCourseCreateProperties.h"
#include "platform/lessonarykit/vsm/LSKVSMCourseUpdateProperties.h"
#include "platform/lessonarykit/vsm/LSKVSMUserFetcher.h"

class MXKCourse;

using MXKVSMUpdatePropertiesCompletion =
    std::function<void(LSKVSMCourseUpdatePropertiesRef properties, PFErrorRef error)>;

struct MXKVSMUserDelta {
  std::vector<LSKVSMUserRef> usersToAdd;
  std::vector<LSKVSMUserRef> usersToRemove;
  std::vector<LSKVSMUserRef> trustedUsersToAdd;
  std::vector<LSKVSMUserRef> trustedUsersToRemove;
};
using MXKVSMUserDeltaCompletion = std::function<void(std::optional<MXKVSMUserDelta> delta, PFErrorRef error)>;

// Name, colour and mascot when they differ (exact comparison), and the
// teachers and students to add and remove, looked up through `userFetcher`
// in one call. The completion runs on the fetcher's thread, or at once when
// nothing needs fetching.
void mxk_updatePropertiesFromCourseToCourseUserFetcherCompletion(const std::shared_ptr<const MXKCourse>& existing,
                                                                 const std::shared_ptr<const MXKCourse>& edited,
                                                                 const LSKVSMUserFetcherRef& userFetcher,
                                                                 MXKVSMUpdatePropertiesCompletion completion);

// Set differences of the identifier lists, each identifier replaced by the
// fetched user; identifiers the directory does not return are dropped and
// logged. Nothing is fetched when all four differences are empty.
void mxk_userDeltaWithExistingUserIdentifiersUpdatedUserIdentifiersExistingTrustedUserIdentifiersUpdatedTrustedUserIdentifiersUserFetcherCompletion(
    const std::vector<std::string>& existingUsers, const std::vector<std::string>& updatedUsers,
    const std::vector<std::string>& existingTrustedUsers, const std::vector<std::string>& updatedTrustedUsers,
    const LSKVSMUserFetcherRef& userFetcher, MXKVSMUserDeltaCompletion completion);

bool mxk_areFulfilledByCourse(const LSKVSMCourseUpdateProperties& properties, const LSKVSMCourse& course);
bool mxk_areFulfilledByCourse(const LSKVSMCourseCreateProperties& properties, const LSKVSMCourse& course);
