/*
 * Picks an opener program from PATH and runs it for one URL, waiting for its end. The child's
 * signal state and descriptors are prepared in SpawnSettings, which must live until the spawn call
 * has returned. The outcome is either a null error, a POSIX error from starting or waiting, or a
 * Cocoa-domain error that carries the exit status.
 */
#include "extension_host/MXDDesktopOpener.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/foundation/PFFormat.h"
#include "platform/foundation/PFPath.h"

extern char** environ;

namespace {
bool isOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (true) {
    const auto colon = rest.find(':');
    const auto folder = rest.substr(0, colon);
    // Empty entries are passed over: "/usr/bin::/bin" checks two folders.
    if (!folder.empty() && ::access(PFPathByAppendingComponent(folder, program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    // After a trailing colon the rest is empty, so the next pass finds no colon and ends the loop.
    rest.remove_prefix(colon + 1);
  }
}

// posix_spawn's attribute and file-action objects, released on every path.
struct SpawnSettings {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  SpawnSettings() {
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_init(&actions);
    // The daemon blocks its termination signals (it reads them from a
    // descriptor) and ignores SIGPIPE; the opener must not inherit either.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, so clearing the mask alone would not restore
    // these.
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The mask and the default set take effect only when their flags are set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Sockets and the daemon's lock must not live on in a long-running
    // application that the opener starts.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
};
}  // namespace

MXDDesktopOpener::Command MXDDesktopOpener::defaultCommand() {
  if (isOnPath("xdg-open")) return {"xdg-open"};
  if (isOnPath("gio")) return {"gio", "open"};
  return {"xdg-open"};
}

PFErrorRef MXDDesktopOpener::run(const Command& command, const std::string& url) {
  // Without this check the URL itself would become argv[0] and be run as the program.
  if (command.empty()) return PFError::posixError(ENOENT, {{PFURLErrorKey, url}});
  std::vector<std::string> arguments = command;
  arguments.push_back(url);
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must not change or grow until the
  // spawn is done.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  SpawnSettings settings;
  pid_t pid = 0;
  const int started = ::posix_spawnp(&pid, argv[0], &settings.actions, &settings.attributes, argv.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (started != 0) return PFError::posixError(started, {{PFURLErrorKey, url}});

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal may interrupt the wait; giving up then would leave the child unreaped.
    if (errno != EINTR) return PFError::posixError(errno, {{PFURLErrorKey, url}});
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return nullptr;
  // Death by a signal is given in the shell's manner: SIGKILL, 9, becomes 137.
  const long code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // The opener's own statuses: 1 bad arguments, 2 no such file, 3 no
  // application, 4 the application failed.
  return PFError::errorWithDomain(
      PFCocoaErrorDomain, 256,
      {{PFLocalizedDescriptionKey, PFFormat("The desktop could not open “%@” (the opener ended with status %ld).",
                                            url, code)},
       {PFURLErrorKey, url}});
}
