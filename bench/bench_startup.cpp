// From process start to the first command answered, through the browser host
// (`tavolyn --serve`, no display needed): on a new data folder (the database
// is created, migrated and seeded) and on an existing one. Also reports the
// program's resident memory once that first answer has come.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testing/temp_dir.hpp"

namespace {

constexpr const char* kKey = "bench-startup-key";

std::uint16_t free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

enum class Answer { none, right, wrong };

// One call of check_setup_status: none while the host does not answer yet.
// Only a 200 with the new installation's status is the right answer.
Answer ask_setup_status(std::uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return Answer::none;
  }
  std::string host = "127.0.0.1:" + std::to_string(port);
  std::string request = "POST /__host/invoke/check_setup_status HTTP/1.1\r\nHost: " + host +
                        "\r\nAuthorization: Bearer " + kKey +
                        "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
  (void)!write(fd, request.data(), request.size());
  std::string answer;
  char buf[512];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<std::size_t>(n));
  close(fd);
  if (answer.empty()) return Answer::none;
  bool right = answer.starts_with("HTTP/1.1 200") && answer.ends_with("{\"setupCompleted\":false}");
  return right ? Answer::right : Answer::wrong;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

struct Run {
  double seconds;
  long rss_kib;
  bool answered_right;
};

Run start_and_ask(const std::filesystem::path& data_dir) {
  std::uint16_t port = free_port();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TAVOLYN_HOST_KEY", kKey, 1);
    setenv("TAVOLYN_LOG", "error", 1);
    std::string p = std::to_string(port);
    execl(TAVOLYN_BINARY, "tavolyn", "--serve", "--port", p.c_str(), "--data-dir", data_dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Answer answer;
  while ((answer = ask_setup_status(port)) == Answer::none) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long rss = resident_kib(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return {seconds, rss, answer == Answer::right};
}

void set_demo_credentials() {
  setenv("TAVOLYN_DEMO_OWNER_PASSWORD", "Owner1234", 1);
  setenv("TAVOLYN_DEMO_STAFF_PASSWORD", "Staff1234", 1);
  setenv("TAVOLYN_DEMO_PINS", "2580,3691,4702,5813,6924,7035", 1);
}

// A start that did not give the right answer ends the benchmark: timing it
// would time a failure.
bool answered_right(benchmark::State& state, const Run& r) {
  if (!r.answered_right) state.SkipWithError("check_setup_status did not answer {\"setupCompleted\":false}");
  return r.answered_right;
}

void BM_StartToFirstCommand_NewDatabase(benchmark::State& state) {
  set_demo_credentials();
  {
    tavolyn::testing::TempDir dir;
    if (!answered_right(state, start_and_ask(dir / "data"))) return;
  }
  long rss = 0;
  for (auto _ : state) {
    tavolyn::testing::TempDir dir;
    Run r = start_and_ask(dir / "data");
    if (!answered_right(state, r)) break;
    state.SetIterationTime(r.seconds);
    rss = r.rss_kib;
  }
  state.counters["rss_MiB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_StartToFirstCommand_NewDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToFirstCommand_ExistingDatabase(benchmark::State& state) {
  set_demo_credentials();
  tavolyn::testing::TempDir dir;
  if (!answered_right(state, start_and_ask(dir / "data"))) return;  // creates it
  long rss = 0;
  for (auto _ : state) {
    Run r = start_and_ask(dir / "data");
    if (!answered_right(state, r)) break;
    state.SetIterationTime(r.seconds);
    rss = r.rss_kib;
  }
  state.counters["rss_MiB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_StartToFirstCommand_ExistingDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
