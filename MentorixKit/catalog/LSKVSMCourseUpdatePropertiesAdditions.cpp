/*
 * Works out what must change to turn one course into another, and checks whether a course already
 * shows such a change. Text fields are compared directly, whereas member lists are reduced to
 * identifier differences that the user fetcher turns into user objects, so the result may arrive
 * later through a completion. The fulfilment checks go the other way: they take finished
 * properties and test them against a course, with the create form building on the update form.
 */
#include "MentorixKit/catalog/LSKVSMCourseUpdatePropertiesAdditions.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "MentorixKit/catalog/MXKCourse.h"
#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"
#include "MentorixKit/core/setup/MXKLoggers.h"
#include "platform/lessonarykit/LSKError.h"

namespace {
using Identifiers = std::set<std::string>;

// Returns the members of a that are not in b. set_difference needs sorted input, which std::set
// guarantees.
Identifiers minus(const Identifiers& a, const Identifiers& b) {
  Identifiers result;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
  return result;
}

std::vector<std::string> orEmpty(const std::optional<std::vector<std::string>>& list) {
  return list.value_or(std::vector<std::string>{});
}

// Null entries are skipped, so the result may be smaller than the list.
std::set<std::string> identifiersOf(const std::vector<LSKVSMUserRef>& users) {
  std::set<std::string> identifiers;
  for (const auto& user : users)
    if (user) identifiers.insert(user->identifier());
  return identifiers;
}
}  // namespace

// Compares old and new identifier lists for users and trusted users, then has the fetcher resolve
// all the differences in one request. The completion is called without a check, so it must be
// callable. It runs inside this call when nothing changed or there is no fetcher; otherwise it
// waits for the fetcher's reply.
void mxk_userDeltaWithExistingUserIdentifiersUpdatedUserIdentifiersExistingTrustedUserIdentifiersUpdatedTrustedUserIdentifiersUserFetcherCompletion(
    const std::vector<std::string>& existingUsers, const std::vector<std::string>& updatedUsers,
    const std::vector<std::string>& existingTrustedUsers, const std::vector<std::string>& updatedTrustedUsers,
    const LSKVSMUserFetcherRef& userFetcher, MXKVSMUserDeltaCompletion completion) {
  // Turning the lists into sets drops duplicates and order, so merely rearranging members yields
  // no delta.
  Identifiers existing(existingUsers.begin(), existingUsers.end()), updated(updatedUsers.begin(), updatedUsers.end());
  Identifiers existingTrusted(existingTrustedUsers.begin(), existingTrustedUsers.end());
  Identifiers updatedTrusted(updatedTrustedUsers.begin(), updatedTrustedUsers.end());
  // Going from {a, b} to {b, c} adds {c} and removes {a}. The order here, add, remove, trusted
  // add, trusted remove, must match the indexes used when the delta is built below.
  std::array<Identifiers, 4> sets{minus(updated, existing), minus(existing, updated),
                                  minus(updatedTrusted, existingTrusted), minus(existingTrusted, updatedTrusted)};
  Identifiers all;
  // Merging means that someone who moves from one role to the other is requested once, though they
  // appear in two of the sets.
  for (const auto& set : sets) all.insert(set.begin(), set.end());
  // Tested before the fetcher, so an edit that leaves the members alone succeeds even without one.
  if (all.empty()) {
    completion(MXKVSMUserDelta{}, nullptr);
    return;
  }
  if (!userFetcher) {
    // A directory that cannot look people up cannot change a class's members.
    completion(std::nullopt, LSKErrorWithCodeAndItemName(LSKErrorMissingItem, "userFetcher"));
    return;
  }
  // The sets are captured by copy and the completion is moved in, because the reply may come after
  // this function has returned and its locals are gone.
  userFetcher->fetchVSMUsersWithIdentifiersCompletion(
      std::vector<std::string>(all.begin(), all.end()),
      [sets, completion = std::move(completion)](std::map<std::string, LSKVSMUserRef> users, PFErrorRef error) {
        if (error) {
          completion(std::nullopt, std::move(error));
          return;
        }
        auto resolve = [&users](const Identifiers& identifiers) {
          std::vector<LSKVSMUserRef> resolved;
          for (const auto& identifier : identifiers) {
            auto found = users.find(identifier);
            // An identifier the fetcher did not return, or returned as null, is logged and left
            // out; the rest of the delta is still delivered without an error.
            if (found != users.end() && found->second) resolved.push_back(found->second);
            else mxk_lessonaryGeneral().error("Failed to fetch VSM user with identifier %{public}@", identifier);
          }
          return resolved;
        };
        completion(MXKVSMUserDelta{resolve(sets[0]), resolve(sets[1]), resolve(sets[2]), resolve(sets[3])}, nullptr);
      });
}

// Collects only the differences between the two courses into one properties object. A null
// existing course stands for a new one, so whatever the edited course has counts as a change;
// edited itself must not be null.
void mxk_updatePropertiesFromCourseToCourseUserFetcherCompletion(const std::shared_ptr<const MXKCourse>& existing,
                                                                 const std::shared_ptr<const MXKCourse>& edited,
                                                                 const LSKVSMUserFetcherRef& userFetcher,
                                                                 MXKVSMUpdatePropertiesCompletion completion) {
  auto properties = std::make_shared<LSKVSMCourseUpdateProperties>();
  // Stands in for the old value when there is no existing course, so a text that is set differs
  // from it.
  std::optional<std::string> noText;
  const auto& oldName = existing ? existing->courseName() : noText;
  if (edited->courseName() != oldName) properties->setName(edited->courseName());
  const auto& oldBackground = existing ? existing->courseBackgroundName() : noText;
  // Only a changed name that is present is looked up, and one that backgroundForName cannot
  // resolve leaves the color unset.
  if (edited->courseBackgroundName() != oldBackground && edited->courseBackgroundName())
    if (auto background = MXKCourseBackground::backgroundForName(*edited->courseBackgroundName()))
      properties->setColor(background->colorType());
  const auto& oldMascot = existing ? existing->courseMascotImageName() : noText;
  if (edited->courseMascotImageName() != oldMascot && edited->courseMascotImageName())
    properties->setMascot(MXKCourseMascot::courseMascotTypeForImageName(*edited->courseMascotImageName()));

  // Mentorix identifiers travel as users and student identifiers as trusted users. The four lists
  // share one type, so the compiler will not notice if they are swapped.
  mxk_userDeltaWithExistingUserIdentifiersUpdatedUserIdentifiersExistingTrustedUserIdentifiersUpdatedTrustedUserIdentifiersUserFetcherCompletion(
      existing ? orEmpty(existing->mentorixIdentifiers()) : std::vector<std::string>{},
      orEmpty(edited->mentorixIdentifiers()),
      existing ? orEmpty(existing->studentIdentifiers()) : std::vector<std::string>{},
      orEmpty(edited->studentIdentifiers()), userFetcher,
      [properties, completion = std::move(completion)](std::optional<MXKVSMUserDelta> delta, PFErrorRef error) {
        // Without a delta, the properties gathered so far are dropped and the error is passed on,
        // so the caller never gets half an update.
        if (!delta) {
          completion(nullptr, std::move(error));
          return;
        }
        properties->setUsersToAdd(std::move(delta->usersToAdd));
        properties->setUsersToRemove(std::move(delta->usersToRemove));
        properties->setTrustedUsersToAdd(std::move(delta->trustedUsersToAdd));
        properties->setTrustedUsersToRemove(std::move(delta->trustedUsersToRemove));
        completion(properties, nullptr);
      });
}

// Tells whether the course already shows the requested changes. A name, color or mascot that is
// not set makes no demand, so empty properties are fulfilled by any course.
bool mxk_areFulfilledByCourse(const LSKVSMCourseUpdateProperties& properties, const LSKVSMCourse& course) {
  if (properties.name() && *properties.name() != course.name()) return false;
  if (properties.color() && *properties.color() != course.color()) return false;
  if (properties.mascot() && *properties.mascot() != course.mascot()) return false;
  // The same pairing as when the update is built: users are the teachers and trusted users the
  // students.
  auto teachers = identifiersOf(course.users()), students = identifiersOf(course.trustedUsers());
  auto allIn = [](const std::vector<LSKVSMUserRef>& users, const std::set<std::string>& in) {
    // A null user must not block fulfilment, hence "!u ||" here and "u &&" in noneIn, where a
    // match has the opposite effect.
    return std::all_of(users.begin(), users.end(), [&](const LSKVSMUserRef& u) { return !u || in.count(u->identifier()); });
  };
  auto noneIn = [](const std::vector<LSKVSMUserRef>& users, const std::set<std::string>& in) {
    return std::none_of(users.begin(), users.end(), [&](const LSKVSMUserRef& u) { return u && in.count(u->identifier()); });
  };
  // Only the listed people matter, not the full membership: adding c and removing a is fulfilled
  // by {b, c, d}, but not by {a, c}.
  return allIn(properties.usersToAdd(), teachers) && noneIn(properties.usersToRemove(), teachers) &&
         allIn(properties.trustedUsersToAdd(), students) && noneIn(properties.trustedUsersToRemove(), students);
}

bool mxk_areFulfilledByCourse(const LSKVSMCourseCreateProperties& properties, const LSKVSMCourse& course) {
  // A missing location counts as an empty identifier, so two missing locations match, while a
  // missing one does not match a location with a non-empty identifier.
  std::string wanted = properties.location() ? properties.location()->identifier() : std::string();
  std::string actual = course.location() ? course.location()->identifier() : std::string();
  if (wanted != actual) return false;
  // Without update properties the location alone decides; otherwise the update overload above
  // checks the rest.
  return !properties.updateProperties() || mxk_areFulfilledByCourse(*properties.updateProperties(), course);
}
