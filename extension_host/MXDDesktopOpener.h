#pragma once
// Runs the desktop's opener for one URL: the program is started directly
// (never through a shell, so nothing in the URL is interpreted), with its
// input from /dev/null, none of this process's other descriptors, and
// default signal handling.

#include <string>
#include <vector>

#include "platform/foundation/PFError.h"

class MXDDesktopOpener {
 public:
  // The program and its leading arguments; the URL is added last.
  using Command = std::vector<std::string>;

  // xdg-open when it is on PATH, else "gio open", else xdg-open (whose
  // start then fails with ENOENT).
  static Command defaultCommand();

  // Starts the command for `url` and waits for it to end. Nothing when it
  // exits with status 0; a POSIX error when it cannot be started; an error
  // naming the status otherwise. Blocks: call it off the main thread.
  static PFErrorRef run(const Command& command, const std::string& url);
};
