/*
 * Starts a child with posix_spawn, its standard streams tied to files, and collects its end
 * without blocking the main loop. The constructor leaves pid_ at -1 when the start fails, which
 * the other methods take as no child. exited() polls and keeps the raw wait status in status_;
 * waitForExitStatus() runs the main loop around that poll, and the destructor kills and reaps only
 * while status_ is empty. Output is read from the files at each call, so it can be looked at while
 * the child still runs.
 */
#include "platform/foundation/testing/PFTestProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/foundation/testing/PFTestSupport.h"

extern char** environ;

namespace {
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "HOME=/tmp" gives "HOME"; an entry without "=" is returned whole, since substr then takes
// everything.
std::string nameOf(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }
}  // namespace

PFTestProcess::PFTestProcess(const std::string& outputStem, std::vector<std::string> argv, Options options) {
  outPath_ = outputStem + (options.mergeErrorIntoOutput ? ".log" : ".out");
  errPath_ = options.mergeErrorIntoOutput ? outPath_ : outputStem + ".err";

  std::vector<std::string> environment = options.environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = nameOf(*entry);
    bool replaced = false;
    for (const auto& own : options.environment) replaced = replaced || nameOf(own) == name;
    if (!replaced) environment.emplace_back(*entry);
  }
  std::vector<char*> envp;
  // Pointers are taken only once the vector is complete, because growing it would move the strings
  // and leave them dangling.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string inPath = "/dev/null";
  if (options.standardInput) {
    inPath = outputStem + ".in";
    // The stream closes at the end of this block, which flushes the text to the file before the
    // child opens it.
    std::ofstream input(inPath, std::ios::binary | std::ios::trunc);
    input << *options.standardInput;
    EXPECT_TRUE(input.good()) << inPath;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (options.mergeErrorIntoOutput) {
    // Sharing one open file gives both streams one write position, so neither overwrites the
    // other. The actions run in the order added, so output must be opened before this.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  const int started = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(started, 0) << argv[0];
  if (started != 0) pid_ = -1;
}

PFTestProcess::~PFTestProcess() {
  // A child already reaped must not be signalled here, as the system may have given its pid to
  // another process.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool PFTestProcess::exited() {
  if (!status_ && pid_ > 0) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so status_ is set once, when the child
    // is reaped.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  }
  return status_.has_value();
}

int PFTestProcess::waitForExitStatus() {
  if (!PFRunMainLoopUntil([&] { return exited(); }, kLaunchTimeout)) return -1;
  // A child ended by a signal gives -1, the same as one that outlasts the bound.
  return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
}

void PFTestProcess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

std::string PFTestProcess::standardOutput() const { return readFile(outPath_); }
std::string PFTestProcess::standardError() const { return readFile(errPath_); }
