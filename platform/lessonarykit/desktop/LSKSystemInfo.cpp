/*
 * Gathers the operating system's name and version from the os-release text and the rest from
 * uname. The shared object reads both at its first use and passes them to the constructor, which
 * does the parsing and the fallbacks and so can be fed with fixed values.
 */
#include "platform/lessonarykit/desktop/LSKSystemInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {
// KEY=value lines, values optionally in double quotes.
std::map<std::string, std::string> parseOSRelease(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto eq = line.find('=');
    if (eq == std::string::npos || line.empty() || line[0] == '#') continue;
    std::string value = line.substr(eq + 1);
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    fields[line.substr(0, eq)] = value;
  }
  return fields;
}
}  // namespace

LSKSystemInfo::LSKSystemInfo(const std::string& osRelease, std::string nodeName, std::string kernelName,
                             std::string kernelRelease, std::string machine)
    : deviceName_(std::move(nodeName)), buildVersion_(kernelRelease), hardwarePlatform_(std::move(machine)) {
  auto fields = parseOSRelease(osRelease);
  systemName_ = fields.count("NAME") ? fields["NAME"] : kernelName;
  // Each field falls back on its own: a text with NAME but no VERSION_ID gives that name with the
  // kernel release.
  systemVersion_ = fields.count("VERSION_ID") ? fields["VERSION_ID"] : kernelRelease;
}

const LSKSystemInfo& LSKSystemInfo::sharedSystemInfo() {
  static const LSKSystemInfo info = [] {
    std::string osRelease;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
      std::ifstream file(path);
      if (!file) continue;
      std::ostringstream text;
      text << file.rdbuf();
      osRelease = text.str();
      break;
    }
    // Zeroed first, so the fields are empty strings if uname fails.
    struct utsname names {};
    uname(&names);
    return LSKSystemInfo(osRelease, names.nodename, names.sysname, names.release, names.machine);
  }();
  return info;
}
