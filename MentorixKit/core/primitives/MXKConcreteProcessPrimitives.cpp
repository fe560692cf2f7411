/*
 * Copies the process's environment into a map, and ends the process directly after flushing the C
 * streams.
 */
#include "MentorixKit/core/primitives/MXKConcreteProcessPrimitives.h"

#include <unistd.h>

#include <cstdio>

std::map<std::string, std::string> MXKConcreteProcessPrimitives::environment() {
  std::map<std::string, std::string> variables;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    // Splitting at the first "=" keeps later ones in the value: "A=b=c" gives "A" and "b=c".
    // Entries without a name are skipped.
    if (equals == std::string_view::npos || equals == 0) continue;
    // emplace leaves an existing key alone, so the first of two entries with the same name wins.
    variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return variables;
}

void MXKConcreteProcessPrimitives::exitWithStatus(int status) {
  // _exit runs no atexit handlers or static destructors and flushes no stdio buffers, so without
  // this call buffered output would be lost.
  std::fflush(nullptr);
  ::_exit(status);
}
