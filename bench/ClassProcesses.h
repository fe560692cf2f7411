#pragma once
// What the benchmarks that run the daemon program and the simulated devices
// as processes of their own share: starting a program on a core of its own
// with settings of its own, stopping it, the CPU a process (every thread) or
// this one has spent, the cores given in LESSONARY_BENCH_CORES
// ("daemon,devices,client", by default "1,2,3" or the first three this
// process may run on), and the daemon program
// started on a home until it listens, the machine's limit (OpenSSL alone)
// beside a figure, and perf sampling only what a figure measures.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/PFRunLoop.h"

extern char** environ;

namespace lessonary_bench {

// The middle one of the values (the upper of the two middle ones of an even
// count); none of none.
inline double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

inline double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double ownCPUSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Every thread's run time of a process so far, in seconds (the first field
// of each thread's schedstat, in nanoseconds).
inline double processCPUSeconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(entry.path() / "schedstat");
    unsigned long long ns = 0;
    if (stat >> ns) total += static_cast<double>(ns) / 1e9;
  }
  return total;
}

// By default 1, 2 and 3; when this process was given only some of the
// cores (`taskset -c 12,13,14 ./scripts/bench`), the first three of those,
// each in turn where it has fewer: processes pinned elsewhere would run
// beside whatever else the machine does there.
inline std::vector<int> benchCores() {
  std::vector<int> cores{1, 2, 3};
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
      CPU_COUNT(&allowed) < ::sysconf(_SC_NPROCESSORS_ONLN)) {
    std::vector<int> own;
    for (int core = 0; core < CPU_SETSIZE && own.size() < 3; ++core)
      if (CPU_ISSET(core, &allowed)) own.push_back(core);
    for (std::size_t index = 0; !own.empty() && index < cores.size(); ++index) cores[index] = own[index % own.size()];
  }
  if (const char* text = std::getenv("LESSONARY_BENCH_CORES")) {
    std::vector<int> given;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, ',');) given.push_back(std::atoi(part.c_str()));
    if (given.size() == 3) cores = given;
  }
  return cores;
}

inline void pin(pid_t pid, int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  ::sched_setaffinity(pid, sizeof set, &set);
}

struct Spawned {
  std::vector<std::string> arguments;
  std::vector<std::string> settings;
  std::string input = "/dev/null";
  std::string output = "/dev/null";
  int core = -1;
  std::string errors = "/dev/null";
};

// Starts a program with this process's environment and these settings in
// place of its own; its input, output and errors go to the given files.
inline pid_t spawn(const Spawned& what) {
  std::vector<std::string> environment = what.settings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    bool replaced = false;
    for (const auto& setting : what.settings)
      replaced = replaced || text.starts_with(setting.substr(0, setting.find('=') + 1));
    if (!replaced) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  auto arguments = what.arguments;
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, what.input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, what.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, what.errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // The child starts on its core: the attribute is inherited from the
  // spawning thread's mask.
  cpu_set_t previous;
  ::sched_getaffinity(0, sizeof previous, &previous);
  if (what.core >= 0) pin(0, what.core);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  ::sched_setaffinity(0, sizeof previous, &previous);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

inline int waitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline void stopProcess(pid_t& pid, int signal) {
  if (pid <= 0) return;
  ::kill(pid, signal);
  waitFor(pid);
  pid = -1;
}

// With LESSONARY_BENCH_PERF_CONTROL=<control fifo>:<ack fifo> (perf record
// --control fifo:<control>,<ack> -D -1), perf samples only while a figure is
// being measured, not a set-up; LESSONARY_BENCH_PERF_FIGURE narrows it to
// one figure (a name before "_" takes in each of its parts: "lock" takes in
// "lock_first" and "lock_later").
inline void profileFigure(bool on, const char* figure) {
  const char* setting = std::getenv("LESSONARY_BENCH_PERF_CONTROL");
  if (!setting || !*figure) return;
  const char* only = std::getenv("LESSONARY_BENCH_PERF_FIGURE");
  const std::string_view name(figure);
  if (only && *only && name != only && name.substr(0, name.find('_')) != only) return;
  const std::string text(setting);
  const auto colon = text.find(':');
  if (colon == std::string::npos) return;
  std::ofstream(text.substr(0, colon)) << (on ? "enable\n" : "disable\n") << std::flush;
  std::string ack;
  std::ifstream(text.substr(colon + 1)) >> ack;
}

inline std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The machine's limit beside a figure: openssl-raw-limit (OpenSSL alone,
// two processes) with `count` connections of the class's wire size, its
// teacher's side on `core`, its devices' on `devicesCore`. Its handshakes
// (each connection made and one round trip on it) are timed as it starts;
// each round() is one request on every connection until every answer is
// back. Wall and CPU are seconds, the CPU the teacher's side's alone.
class RawLimit {
 public:
  struct Spent {
    double wall = 0, cpu = 0;
  };

  RawLimit() = default;
  RawLimit(const RawLimit&) = delete;
  RawLimit& operator=(const RawLimit&) = delete;
  ~RawLimit() {
    if (commands_) std::fclose(commands_);
    if (answers_) std::fclose(answers_);
    if (pid_ > 0) waitFor(pid_);
  }

  // An empty text once every connection is made and has answered once.
  std::string start(const char* program, std::size_t count, std::size_t requestBytes, std::size_t answerBytes,
                    int core, int devicesCore) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) return "no pipe";
    if (::pipe2(fromChild, O_CLOEXEC) != 0) return ::close(toChild[0]), ::close(toChild[1]), "no pipe";
    std::vector<std::string> arguments{program, std::to_string(count), std::to_string(requestBytes),
                                       std::to_string(answerBytes), std::to_string(devicesCore)};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    cpu_set_t previous;
    ::sched_getaffinity(0, sizeof previous, &previous);
    if (core >= 0) pin(0, core);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    ::sched_setaffinity(0, sizeof previous, &previous);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    commands_ = ::fdopen(toChild[1], "w");
    answers_ = ::fdopen(fromChild[0], "r");
    if (pid_ < 0 || !commands_ || !answers_) return "openssl-raw-limit did not start";
    const auto made = readSpent("handshakes");
    if (!made) return "the raw connections were not made";
    handshakes_ = *made;
    return "";
  }

  const Spent& handshakes() const { return handshakes_; }

  std::optional<Spent> round() {
    if (!commands_ || std::fputs("round\n", commands_) < 0 || std::fflush(commands_) != 0) return std::nullopt;
    return readSpent("round");
  }

 private:
  std::optional<Spent> readSpent(const char* what) {
    char line[128];
    if (!std::fgets(line, sizeof line, answers_)) return std::nullopt;
    std::istringstream fields(line);
    std::string name;
    Spent spent;
    if (!(fields >> name >> spent.wall >> spent.cpu) || name != what) return std::nullopt;
    return spent;
  }

  pid_t pid_ = -1;
  std::FILE* commands_ = nullptr;
  std::FILE* answers_ = nullptr;
  Spent handshakes_;
};

// Starts the daemon program on the home, on its core, logging at its
// default level (info) into "mentorixd.log" of the home, as a teacher's
// daemon writes its log; an empty text once it listens on its admin socket.
// With LESSONARY_BENCH_DAEMON_WRAPPER (words, such as "/usr/bin/heaptrack
// -o /tmp/daemon"), the daemon runs under that program; its figures then
// are the wrapper's too.
inline std::string startDaemon(const char* program, const std::string& home, int core, pid_t& daemon) {
  std::vector<std::string> command;
  if (const char* wrapper = std::getenv("LESSONARY_BENCH_DAEMON_WRAPPER")) {
    std::stringstream words(wrapper);
    for (std::string word; words >> word;) command.push_back(word);
  }
  command.emplace_back(program);
  daemon = spawn(Spawned{command,
                         {"LESSONARY_HOME=" + home, "LESSONARY_LOG_LEVEL=info", "LESSONARY_CLASS_PORT=0"},
                         "/dev/null", "/dev/null", core, home + "/mentorixd.log"});
  if (daemon < 0) return "the daemon did not start";
  const std::string socket = home + "/run/mentorixd.sock";
  if (!PFRunLoop::main().runUntil([&] { return std::filesystem::exists(socket); }, 10)) return "the daemon does not listen";
  return "";
}

}  // namespace lessonary_bench
