// From process start to the first command answered, through the browser host
// (`tavolyn --serve`, no display needed): on a new data folder (the database
// is created, migrated and seeded) and on an existing one. Also reports the
// program's resident memory once that first answer has come. A third run
// starts on a folder whose audit log holds TAVOLYN_BENCH_AUDIT_ROWS signed
// rows (1,000,000 unless set): the start-up leaves the walk of so long a chain
// to a background task, so the first answer should come within 300 ms. And
// a folder holding a year of orders started in turn with a new one: the
// year's start within 1.3 times the new folder's.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/audit/audit_chain.hpp"
#include "keys/keys.hpp"
#include "db/init.hpp"
#include "testing/temp_dir.hpp"
#include "year_of_orders.hpp"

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

// With `log_file`, the program logs at info level into that file, and the
// run waits (up to a minute) for the line that starts with `wait_for_line`
// before it ends the program; `line_after` is then the seconds from the start.
struct LogWait {
  std::filesystem::path log_file;
  std::string wait_for_line;
  double line_after = -1;
  std::string line;
  long rss_kib_at_line = -1;  // the program's resident memory when the line came
};

std::string line_containing(const std::filesystem::path& file, const std::string& text) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) return line;
  }
  return {};
}

Run start_and_ask(const std::filesystem::path& data_dir, LogWait* wait = nullptr) {
  std::uint16_t port = free_port();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TAVOLYN_HOST_KEY", kKey, 1);
    setenv("TAVOLYN_LOG", wait ? "info" : "error", 1);
    if (wait) {
      (void)!freopen(wait->log_file.c_str(), "w", stderr);
      (void)!freopen(wait->log_file.c_str(), "a", stdout);
    }
    std::string p = std::to_string(port);
    execl(TAVOLYN_BINARY, "tavolyn", "--serve", "--port", p.c_str(), "--data-dir", data_dir.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  Answer answer;
  while ((answer = ask_setup_status(port)) == Answer::none) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long rss = resident_kib(pid);
  if (wait) {
    for (int i = 0; i < 6000 && wait->line.empty(); ++i) {
      wait->line = line_containing(wait->log_file, wait->wait_for_line);
      if (wait->line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!wait->line.empty()) {
      wait->line_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      wait->rss_kib_at_line = resident_kib(pid);
    }
  }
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

// Each iteration one start on the folder as it is, timed to its first answer.
void time_starts(benchmark::State& state, const std::filesystem::path& data) {
  long rss = 0;
  for (auto _ : state) {
    Run r = start_and_ask(data);
    if (!answered_right(state, r)) break;
    state.SetIterationTime(r.seconds);
    rss = r.rss_kib;
  }
  state.counters["rss_MiB"] = static_cast<double>(rss) / 1024.0;
}

void BM_StartToFirstCommand_ExistingDatabase(benchmark::State& state) {
  set_demo_credentials();
  tavolyn::testing::TempDir dir;
  if (!answered_right(state, start_and_ask(dir / "data"))) return;  // creates it
  time_starts(state, dir / "data");
}
BENCHMARK(BM_StartToFirstCommand_ExistingDatabase)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Seeds a year of a busy restaurant's orders (100,375 orders, 301,125
// lines) into a folder a first start made, and starts on it once, as the
// first start after such a history would: its statistics are gathered then.
// Empty, or what failed.
std::string make_year_folder(const std::filesystem::path& data) {
  if (!start_and_ask(data).answered_right) return "the first start did not answer right";
  {
    auto db = tavolyn::db::init_database(data / "pos.db");
    if (!db) return db.error().text();
    auto conn = (*db)->lock();
    if (!conn) return conn.error();
    if (auto seeded = tavolyn::commands::seed_year_of_orders(**conn); !seeded) return seeded.error().text();
  }
  if (!start_and_ask(data).answered_right) return "the first start after the seed did not answer right";
  return {};
}

// A folder that holds a year: what the start reads must not grow with the history.
void BM_StartToFirstCommand_YearOfOrders(benchmark::State& state) {
  set_demo_credentials();
  tavolyn::testing::TempDir dir;
  const auto data = dir / "data";
  if (auto failed = make_year_folder(data); !failed.empty()) return state.SkipWithError(failed.c_str());
  time_starts(state, data);
}
BENCHMARK(BM_StartToFirstCommand_YearOfOrders)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// A start on the year's folder and one on a new folder, taken in turn, so
// that the two meet the same moments of a machine other work shares. The
// iteration's time is the year's start; p50_ms is the year's, new_p50_ms
// the new folder's (goal: year_over_new at most 1.3).
void BM_StartToFirstCommand_YearBesideNewFolder(benchmark::State& state) {
  set_demo_credentials();
  tavolyn::testing::TempDir dir;
  const auto year = dir / "year";
  const auto fresh = dir / "new";
  if (auto failed = make_year_folder(year); !failed.empty()) return state.SkipWithError(failed.c_str());
  if (!answered_right(state, start_and_ask(fresh))) return;  // creates the new folder
  std::vector<double> year_ms, new_ms;
  for (auto _ : state) {
    const Run on_new = start_and_ask(fresh);
    if (!answered_right(state, on_new)) return;
    const Run on_year = start_and_ask(year);
    if (!answered_right(state, on_year)) return;
    state.SetIterationTime(on_year.seconds);
    new_ms.push_back(on_new.seconds * 1000);
    year_ms.push_back(on_year.seconds * 1000);
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["p50_ms"] = median(year_ms);
  state.counters["new_p50_ms"] = median(new_ms);
  state.counters["year_over_new"] = state.counters["p50_ms"] / state.counters["new_p50_ms"];
}
BENCHMARK(BM_StartToFirstCommand_YearBesideNewFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);


long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtol(text, nullptr, 10);
}

// Signs `rows` audit rows into the folder's database with the installation's
// own audit key (made by a first start as a primary terminal), as the program
// would have written them over the years.
std::string seed_audit_rows(const std::filesystem::path& data_dir, long rows) {
  auto db = tavolyn::db::init_database(data_dir / "pos.db");
  if (!db) return "open: " + db.error().text();
  auto conn = (*db)->lock();
  if (!conn) return conn.error();
  auto& custody = tavolyn::crypto::process_key_custody();
  custody.init_encryption_key(**conn, data_dir);
  if (!custody.load_audit_hmac_key(data_dir, **conn)) return "the first start made no audit key";
  tavolyn::commands::CustodyAuditKeys keys(custody);
  tavolyn::commands::Services services;
  services.audit_keys = &keys;
  auto tx = (*conn)->transaction();
  if (!tx) return "begin: " + tx.error().text();
  tavolyn::audit::AuditEntry entry{.user_id = "user_default_owner", .username = "owner", .action = "order_cancel",
                                   .entity_type = "order", .details = R"({"reason":"bench"})"};
  for (long i = 0; i < rows; ++i) {
    entry.entity_id = "order-" + std::to_string(i);
    if (auto made = tavolyn::audit::append_audit_entry(**conn, services, entry); !made) return made.error();
  }
  if (auto c = tx->commit(); !c) return "commit: " + c.error().text();
  return {};
}

void BM_StartToFirstCommand_MillionAuditRows(benchmark::State& state) {
  set_demo_credentials();
  const long rows = env_number("TAVOLYN_BENCH_AUDIT_ROWS", 1'000'000);
  tavolyn::testing::TempDir dir;
  const auto data = dir / "data";
  if (!answered_right(state, start_and_ask(data))) return;  // creates the folder
  {
    // A primary terminal (set-up not finished, so no services start): its
    // start-up makes the audit key that the rows are signed with.
    auto db = tavolyn::db::init_database(data / "pos.db");
    if (!db) return state.SkipWithError(db.error().text().c_str());
    auto conn = (*db)->lock();
    if (auto r = (*conn)->execute_batch(
            "INSERT INTO terminal_config (id, terminal_id, terminal_name, role) VALUES (1, 'T1', 'Till', 'primary')");
        !r) {
      return state.SkipWithError(r.error().text().c_str());
    }
  }
  if (!answered_right(state, start_and_ask(data))) return;
  if (auto failed = seed_audit_rows(data, rows); !failed.empty()) return state.SkipWithError(failed.c_str());

  // Once with the log: the chain must verify whole, or the timing would be of
  // a walk that stopped early.
  LogWait wait{dir / "start.log", "Audit log integrity", -1, {}};
  if (!answered_right(state, start_and_ask(data, &wait))) return;
  const std::string expected = "Audit log integrity verified: " + std::to_string(rows) + "/" + std::to_string(rows);
  if (wait.line.find(expected) == std::string::npos) {
    return state.SkipWithError(("the walk did not verify the seeded chain: " + wait.line).c_str());
  }
  long rss = 0;
  double fastest = 1e9, slowest = 0;
  for (auto _ : state) {
    Run r = start_and_ask(data);
    if (!answered_right(state, r)) break;
    state.SetIterationTime(r.seconds);
    rss = r.rss_kib;
    fastest = std::min(fastest, r.seconds);
    slowest = std::max(slowest, r.seconds);
  }
  state.counters["min_ms"] = fastest * 1000;
  state.counters["max_ms"] = slowest * 1000;
  state.counters["audit_rows"] = static_cast<double>(rows);
  state.counters["walk_done_s"] = wait.line_after;
  // The walk steps through its rows: memory at its end stays near that of the first answer.
  state.counters["rss_at_walk_end_MiB"] = static_cast<double>(wait.rss_kib_at_line) / 1024.0;
  state.counters["rss_MiB"] = static_cast<double>(rss) / 1024.0;
}
BENCHMARK(BM_StartToFirstCommand_MillionAuditRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
