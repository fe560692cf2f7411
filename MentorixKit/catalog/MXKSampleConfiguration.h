#pragma once
// The demonstration classes' decoration: the four sample class names and,
// by class name, the mascot, background and subtitle each is shown with.
// A name outside the table gets the default mascot type, the default
// background and no subtitle. Class methods only.

#include <string>
#include <vector>

class MXKSampleConfiguration {
 public:
  MXKSampleConfiguration() = delete;

  // "Literature", "Mathematics", "Science", "Technology", in that order.
  static const std::vector<std::string>& groupNames();
  // The image name of the class's mascot type.
  static std::string mascotNameForCourseNamed(const std::string& courseName);
  // The name of the background whose colour word the class is given.
  static std::string backgroundColorNameForCourseNamed(const std::string& courseName);
  // Sample classes have no subtitles: always the empty text.
  static std::string courseSubtitleForCourseNamed(const std::string& courseName);
};
