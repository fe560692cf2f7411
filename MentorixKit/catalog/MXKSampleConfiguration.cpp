/*
 * Looks up a class name in a small fixed table and turns the mascot number and colour word found
 * there into the names that MXKCourseMascot and MXKCourseBackground give. The lookups share that
 * table, which is built on first use.
 */
#include "MentorixKit/catalog/MXKSampleConfiguration.h"

#include <cstdint>
#include <map>

#include "MentorixKit/catalog/MXKCourseBackground.h"
#include "MentorixKit/catalog/MXKCourseMascot.h"

namespace {

struct Decoration {
  std::uint64_t mascotType;
  const char* colorName;
};

// By class name; any other name gets mascot type 0 and no colour word.
const std::map<std::string, Decoration>& decorations() {
  // Allocated once and never freed, so the reference stays valid even while static objects are
  // destroyed at exit.
  static const auto* table = new std::map<std::string, Decoration>{
      {"Literature", {7, "purple"}},
      {"Mathematics", {6, "green"}},
      {"Science", {8, "blue"}},
      {"Technology", {4, "orange"}},
  };
  return *table;
}

// The match is exact and case-sensitive: "Science" gives type 8 and "blue", while "science" falls
// through to type 0 and an empty word.
Decoration decorationForCourseNamed(const std::string& courseName) {
  auto found = decorations().find(courseName);
  return found == decorations().end() ? Decoration{0, ""} : found->second;
}

}  // namespace

const std::vector<std::string>& MXKSampleConfiguration::groupNames() {
  static const auto* names = new std::vector<std::string>{"Literature", "Mathematics", "Science", "Technology"};
  return *names;
}

std::string MXKSampleConfiguration::mascotNameForCourseNamed(const std::string& courseName) {
  return MXKCourseMascot::courseMascotNameForCourseMascotType(decorationForCourseNamed(courseName).mascotType);
}

std::string MXKSampleConfiguration::backgroundColorNameForCourseNamed(const std::string& courseName) {
  // A colour word that names no background gives the default one.
  return MXKCourseBackground::backgroundForNonLocalizedHumanName(decorationForCourseNamed(courseName).colorName)
      ->backgroundName();
}

std::string MXKSampleConfiguration::courseSubtitleForCourseNamed(const std::string&) { return std::string(); }
