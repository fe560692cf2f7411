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
  static std::string subareaSummary() { return "Commands for the teacher daemon: classes, students, devices and agendas"; }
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

MXK_TOOL_SUBAREA(MXKLifeCycleToolArea, "LifeCycle", "lc", "Keeping the teacher daemon running, or letting it end");
MXK_TOOL_SUBAREA(MXKCoursesToolArea, "Courses", "c", "Creating, listing, changing and deleting classes");
MXK_TOOL_SUBAREA(MXKVSMToolArea, "VorelSchoolManager", "vsm",
                 "The school directory (VorelSchoolManager): teachers, students and school classes");
MXK_TOOL_SUBAREA(MXKAgendasToolArea, "Agendas", "agd", "The teacher's agendas");
MXK_TOOL_SUBAREA(MXKAdHocInfoToolArea, "AdHocInfo", "ahi",
                 "The teacher's name on this computer (the teacher without a school account)");
MXK_TOOL_SUBAREA(MXKRelayonToolArea, "Relayon", "relayon", "Inviting students over the relay");
MXK_TOOL_SUBAREA(MXKGradekitToolArea, "Gradekit", "gk", "The Gradekit contexts of the teacher's classes");
MXK_TOOL_SUBAREA(MXKEnrollmentToolArea, "Enrollment", "en", "Students' enrolment in classes");
MXK_TOOL_SUBAREA(MXKClassInfoForInvitationSessionToolArea, "ClassInfoForInvitationSession", "cifis",
                 "Showing the class's invitation on another screen while students join");

#undef MXK_TOOL_SUBAREA
