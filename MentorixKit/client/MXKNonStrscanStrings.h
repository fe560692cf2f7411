#pragma once
// Texts looked up by a fixed key (table "NonStrscan") rather than by their
// English wording: the lock and unlock titles and five button titles. Each
// property is known by its selector name; asking for a selector outside the
// map is a programming error.

#include <string>
#include <string_view>

#include "platform/foundation/PFObject.h"

class MXKNonStrscanStrings : public PFObject {
 public:
  // The shared instance.
  static const MXKNonStrscanStrings& strings();

  std::string acceptStudentRequestToUnenrollFromClassButtonTitle() const {
    return stringForSelector("acceptStudentRequestToUnenrollFromClassButtonTitle");
  }
  std::string removeGroupButtonTitle() const { return stringForSelector("removeGroupButtonTitle"); }
  std::string removeExpiredStudentsFromClassButtonTitle() const {
    return stringForSelector("removeExpiredStudentsFromClassButtonTitle");
  }
  std::string removeStudentsFromClassButtonTitle() const { return stringForSelector("removeStudentsFromClassButtonTitle"); }
  std::string disconnectStudentsFromClassButtonTitle() const {
    return stringForSelector("disconnectStudentsFromClassButtonTitle");
  }
  std::string lockNoun() const { return stringForSelector("lockNoun"); }
  std::string lockVerb() const { return stringForSelector("lockVerb"); }
  std::string lockExecutableVerb() const { return stringForSelector("lockExecutableVerb"); }
  std::string unlockNoun() const { return stringForSelector("unlockNoun"); }
  std::string unlockVerb() const { return stringForSelector("unlockVerb"); }
  std::string unlockExecutableVerb() const { return stringForSelector("unlockExecutableVerb"); }

  std::string stringForSelector(std::string_view selector) const;
  std::string stringForKey(std::string_view key) const;
  static std::string keyForSelector(std::string_view selector);
};
