// The daemon program from a cold start: time from starting mentorixd-varnix
// on a fresh home until it listens, and until the first request (the daemon
// state, asked by mentorixd-probe through the app-side proxy) is answered;
// and the daemon's resident memory once idle after that answer. The probe's
// own start-up is in the answer time; BM_ProbeAgainstRunningDaemon measures
// it alone against a daemon that is already up.
#include <benchmark/benchmark.h>

#if defined(MXD_DAEMON_PATH) && defined(MXD_PROBE_PATH)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {
double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

pid_t spawnWithHome(const std::string& program, std::vector<std::string> arguments, const std::string& home) {
  std::vector<std::string> environment{"LESSONARY_HOME=" + home, "LESSONARY_LOG_LEVEL=none"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (!text.starts_with("LESSONARY_HOME=") && !text.starts_with("LESSONARY_LOG_LEVEL=")) environment.emplace_back(text);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int waitForExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool canConnect(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

long residentKiB(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// CPU seconds the process has used (user and system), from /proc.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stod(field);
    if (index == 15) break;
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

struct Home {
  Home() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lessonary-bench-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
  }
  ~Home() { std::filesystem::remove_all(path); }
  std::string socket() const { return path + "/run/mentorixd.sock"; }
  std::string path;
};

// Starts the daemon and waits (polling every 0.2 ms) until it accepts.
pid_t startDaemon(const Home& home, double* listenSeconds) {
  const double start = seconds();
  const pid_t daemon = spawnWithHome(MXD_DAEMON_PATH, {}, home.path);
  while (daemon > 0 && !canConnect(home.socket())) {
    if (seconds() - start > 10) return -1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  if (listenSeconds) *listenSeconds = seconds() - start;
  return daemon;
}

void BM_DaemonColdStartToFirstAnswer(benchmark::State& state) {
  double listenTotal = 0;
  long rss = 0;
  long peak = 0;
  for (auto _ : state) {
    Home home;
    const double start = seconds();
    double listen = 0;
    const pid_t daemon = startDaemon(home, &listen);
    if (daemon < 0) return state.SkipWithError("the daemon did not start");
    const pid_t probe = spawnWithHome(MXD_PROBE_PATH, {}, home.path);
    if (waitForExit(probe) != 0) return state.SkipWithError("the probe got no answer");
    state.SetIterationTime(seconds() - start);
    listenTotal += listen;
    // Idle: the first request has been served and nothing else happens.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rss = residentKiB(daemon, "VmRSS");
    peak = residentKiB(daemon, "VmHWM");
    ::kill(daemon, SIGTERM);
    waitForExit(daemon);
  }
  state.counters["listen_ms"] = 1000 * listenTotal / static_cast<double>(state.iterations());
  state.counters["idle_rss_KiB"] = static_cast<double>(rss);
  state.counters["peak_rss_KiB"] = static_cast<double>(peak);
}
BENCHMARK(BM_DaemonColdStartToFirstAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ProbeAgainstRunningDaemon(benchmark::State& state) {
  Home home;
  const pid_t daemon = startDaemon(home, nullptr);
  if (daemon < 0) return state.SkipWithError("the daemon did not start");
  for (auto _ : state) {
    const pid_t probe = spawnWithHome(MXD_PROBE_PATH, {}, home.path);
    if (waitForExit(probe) != 0) {
      state.SkipWithError("the probe got no answer");
      break;
    }
  }
  ::kill(daemon, SIGTERM);
  waitForExit(daemon);
}
BENCHMARK(BM_ProbeAgainstRunningDaemon)->Unit(benchmark::kMillisecond)->Iterations(10);

// A fetch of all classes, 1,000 of them, by 8 clients at once (8 probe
// processes fetching one request after another): answers a second, all
// clients together. The probes' start-up is measured alone and taken off.
void BM_FetchThousandCoursesEightClients(benchmark::State& state) {
  constexpr int kClients = 8, kFetchesEach = 10;
  Home home;
  const pid_t daemon = startDaemon(home, nullptr);
  if (daemon < 0) return state.SkipWithError("the daemon did not start");
  if (waitForExit(spawnWithHome(MXD_PROBE_PATH, {"--create", "1000"}, home.path)) != 0)
    return state.SkipWithError("the classes were not made");
  double startUp = seconds();
  if (waitForExit(spawnWithHome(MXD_PROBE_PATH, {}, home.path)) != 0) return state.SkipWithError("no answer");
  startUp = seconds() - startUp;
  double answers = 0, busy = 0;
  const double cpuBefore = cpuSeconds(daemon);
  for (auto _ : state) {
    const double start = seconds();
    std::vector<pid_t> clients;
    for (int i = 0; i < kClients; ++i)
      clients.push_back(spawnWithHome(MXD_PROBE_PATH, {"--fetch", std::to_string(kFetchesEach)}, home.path));
    bool ok = true;
    for (pid_t client : clients) ok = waitForExit(client) == 0 && ok;
    if (!ok) {
      state.SkipWithError("a fetch failed");
      break;
    }
    const double elapsed = std::max(1e-6, seconds() - start - startUp);
    state.SetIterationTime(elapsed);
    answers += kClients * kFetchesEach;
    busy += elapsed;
  }
  state.counters["answers_per_s"] = busy > 0 ? answers / busy : 0;
  // What the daemon spends per answer: the rate it could serve clients
  // that do not have to read the answers back.
  state.counters["daemon_cpu_ms_per_answer"] = answers > 0 ? 1000 * (cpuSeconds(daemon) - cpuBefore) / answers : 0;
  ::kill(daemon, SIGTERM);
  waitForExit(daemon);
}
BENCHMARK(BM_FetchThousandCoursesEightClients)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
#endif
