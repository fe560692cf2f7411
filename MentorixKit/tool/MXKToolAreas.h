#pragma once
// The areas of the tool's mentorix commands: the root area "Mentorix" and
// its nine sub-areas, whose paths are made from the root's. A command names
// its area by returning that area's subareaPath. (The areas are the tool's
// one table of places, so they share a header.)

#include <string>
#include <vector>

#include "platform/lessonarykit/cli/LSKToolArea.h"

class MXKMentorixToolArea : public LSKToolArea {
 public:
  static std::vector<std::string> subareaPath() { return {"Mentorix"}; }
  static std::vector<std::string> aliases() { return {"mxk"}; }
  static std::string subareaSummary() { return "Commands for interacting with mentorixd"; }
  // A new path: this area's path followed by `areaName`.
  static std::vector<std::string> mentorixSubcommandAreaPathForAreaName(const std::string& areaName) {
    auto path = subareaPath();
    path.push_back(areaName);
    return path;
  }
};

#define MXK_TOOL_SUBAREA(Class, name, alias, summary)                                                          \
  class Class : public LSKToolArea {                                                                            \
   public:                                                                                                      \
    static std::vector<std::string> subareaPath() {                                                             \
      return MXKMentorixToolArea::mentorixSubcommandAreaPathForAreaName(name);                                  \
    }                                                                                                           \
    static std::vector<std::string> aliases() { return {alias}; }                                               \
    static std::string subareaSummary() { return summary; }                                                     \
  }

MXK_TOOL_SUBAREA(MXKLifeCycleToolArea, "LifeCycle", "lc", "Subcommands for managing life cycle");
MXK_TOOL_SUBAREA(MXKCoursesToolArea, "Courses", "c", "Subcommands for managing courses");
MXK_TOOL_SUBAREA(MXKVSMToolArea, "VorelSchoolManager", "vsm",
                 "Subcommands for exercising VorelSchoolManager functionality");
MXK_TOOL_SUBAREA(MXKAgendasToolArea, "Agendas", "agd", "Subcommands for exercising agenda functionality");
MXK_TOOL_SUBAREA(MXKAdHocInfoToolArea, "AdHocInfo", "ahi", "Subcommands for managing the ad hoc mentorix's information");
MXK_TOOL_SUBAREA(MXKRelayonToolArea, "Relayon", "relayon", "Subcommands for exercising Relayon functionality");
MXK_TOOL_SUBAREA(MXKGradekitToolArea, "Gradekit", "gk", "Subcommands interacting with gradekitd");
MXK_TOOL_SUBAREA(MXKEnrollmentToolArea, "Enrollment", "en", "Subcommands pertaining to student enrollment");
MXK_TOOL_SUBAREA(MXKClassInfoForInvitationSessionToolArea, "ClassInfoForInvitationSession", "cifis",
                 "Subcommands for displaying class info for an active invitation session");

#undef MXK_TOOL_SUBAREA
