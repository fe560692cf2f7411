#pragma once
// The tool's print calls: the formatted text (the system's formatter, %@
// and friends) and a line break, on the tool's standard output or error
// output (through the current output sink). What they print is escaped
// (LSKToolTextEscaping.h), line breaks included: one call prints one line.
// LSKToolLogText prints text that is several lines by design (a table, JSON)
// with its line breaks kept and every other control character escaped.

#include <string>

#include "platform/foundation/PFFormat.h"
#include "platform/lessonarykit/cli/LSKToolOutput.h"
#include "platform/lessonarykit/cli/LSKToolTextEscaping.h"

template <class... A>
void LSKToolLog(std::string_view format, const A&... args) {
  std::string text = LSKToolEscapedText(PFFormat(format, args...));
  text.push_back('\n');
  LSKToolCurrentOutputSink()->writeStandardOutput(text);
}

template <class... A>
void LSKToolLogError(std::string_view format, const A&... args) {
  std::string text = LSKToolEscapedText(PFFormat(format, args...));
  text.push_back('\n');
  LSKToolCurrentOutputSink()->writeStandardError(text);
}

inline void LSKToolLogText(std::string_view text) {
  std::string escaped = LSKToolEscapedText(text, true);
  escaped.push_back('\n');
  LSKToolCurrentOutputSink()->writeStandardOutput(escaped);
}
