/*
 * Keeps each list of people in a class update free of repeats and empty pointers, and describes
 * the update for logs. Code that applies the lists can therefore dereference their entries without
 * a check.
 */
#include "platform/lessonarykit/vsm/LSKVSMCourseUpdateProperties.h"

#include <set>

#include "platform/foundation/PFFormat.h"

namespace {

// The set only remembers identifiers already met; the vector keeps the caller's order, so A, B, A
// gives A, B.
std::vector<LSKVSMUserRef> uniqueUsers(std::vector<LSKVSMUserRef> users) {
  std::set<std::string> seen;
  std::vector<LSKVSMUserRef> result;
  for (auto& user : users) {
    // The null test must come first, since identifier() is called through the pointer.
    // insert().second is false for an identifier already seen.
    if (user && seen.insert(user->identifier()).second) result.push_back(std::move(user));
  }
  return result;
}

}  // namespace

void LSKVSMCourseUpdateProperties::setUsersToAdd(std::vector<LSKVSMUserRef> users) {
  usersToAdd_ = uniqueUsers(std::move(users));
}
void LSKVSMCourseUpdateProperties::setUsersToRemove(std::vector<LSKVSMUserRef> users) {
  usersToRemove_ = uniqueUsers(std::move(users));
}
void LSKVSMCourseUpdateProperties::setTrustedUsersToAdd(std::vector<LSKVSMUserRef> users) {
  trustedUsersToAdd_ = uniqueUsers(std::move(users));
}
void LSKVSMCourseUpdateProperties::setTrustedUsersToRemove(std::vector<LSKVSMUserRef> users) {
  trustedUsersToRemove_ = uniqueUsers(std::move(users));
}

std::string LSKVSMCourseUpdateProperties::description() const {
  // An unset field prints as "(unchanged)", which keeps it apart from a colour or mascot set to 0.
  return PFFormat("<%@: name=%@ color=%@ mascot=%@ +users=%lu -users=%lu +trusted=%lu -trusted=%lu>", className(),
                  name_ ? *name_ : std::string("(unchanged)"),
                  color_ ? std::to_string(*color_) : std::string("(unchanged)"),
                  mascot_ ? std::to_string(*mascot_) : std::string("(unchanged)"), usersToAdd_.size(),
                  usersToRemove_.size(), trustedUsersToAdd_.size(), trustedUsersToRemove_.size());
}
