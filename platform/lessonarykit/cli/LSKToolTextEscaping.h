#pragma once
// What the tool prints comes partly from outside (course and student names,
// the daemon's error texts). Control characters in it must not reach the
// terminal: an escape sequence could rewrite the screen or the title, a line
// break could forge a line of output. They are written as visible escapes:
// "\n", "\r", "\t", "\xNN" for the other C0 characters, and "\u007f" and
// "\u0080"…"\u009f" for DEL and the C1 controls (UTF-8 encoded), which are
// also valid inside JSON strings.

#include <string>
#include <string_view>

// With `keepLineBreaks`, "\n" stays a line break (for text that is several
// lines by design: a table whose cells were escaped, JSON).
std::string LSKToolEscapedText(std::string_view text, bool keepLineBreaks = false);
