#pragma once
// The lines of a daemon's standard error log ("<date> <time> <level> ...")
// at error level or above: what `journalctl -p err` would show of it.

#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> lessonary_errorLogLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream stream(log);
  for (std::string line; std::getline(stream, line);) {
    // The level is the third word, after the date and the time.
    std::istringstream words(line);
    std::string date, time, level;
    words >> date >> time >> level;
    if (level == "error" || level == "fault") lines.push_back(line);
  }
  return lines;
}
