#pragma once
// Makes the school-directory roster provider the teacher daemon uses.

#include "platform/lessonarykit/vsm/LSKVSMRosterProviding.h"

class LSKVSMRosterProviderFactory {
 public:
  // A provider over the school's roster file in LESSONARY_HOME
  // (Library/SchoolDirectory/roster.json), read at once. Main thread only.
  static LSKVSMRosterProvidingRef makeMentorixRosterProvider();
};
