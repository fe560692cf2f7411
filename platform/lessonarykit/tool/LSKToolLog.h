#pragma once
// The tool's two print calls: the formatted text (the system's formatter,
// %@ and friends) and a line break, on the tool's standard output or error
// output (through the current output sink).

#include <string>

#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/tool/LSKToolOutput.h"

template <class... A>
void LKTLog(std::string_view format, const A&... args) {
  std::string text = PFFormat(format, args...);
  text.push_back('\n');
  LSKToolCurrentOutputSink()->writeStandardOutput(text);
}

template <class... A>
void LKTLogError(std::string_view format, const A&... args) {
  std::string text = PFFormat(format, args...);
  text.push_back('\n');
  LSKToolCurrentOutputSink()->writeStandardError(text);
}
