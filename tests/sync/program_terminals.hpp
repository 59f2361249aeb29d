#pragma once
// Terminals as the programs a restaurant runs, each its own process on this
// machine: `tavolyn --serve` on a data folder of its own, with discovery off
// and its ports its own (the browser host's, the sync server's; the primary's
// web server on the one TAVOLYN_WEB_PORT every terminal of the test is told),
// its commands called through the browser host as a window would (D3), its
// database read through a connection of the test's own. For the road tests
// of terminals of two releases side by side: the program of either release
// is given, and a terminal started again with another on its own folder is
// upgraded in place.
//
// TAVOLYN_ROAD_LOG, when set, is the programs' log level (TAVOLYN_LOG).
//
// Stopping (stop(), the destructor) sends SIGTERM and waits for the process,
// SIGKILL after 30 s: no process outlives its test.
//
// Thread safety: one thread per terminal.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "common/result.hpp"
#include "json/json.hpp"
#include "net/http_client.hpp"
#include "testing/eventually.hpp"
#include "testing/ports.hpp"

extern char** environ;

namespace tavolyn::sync::testing {

inline constexpr const char* kProgramOwner = "owner";
inline constexpr const char* kProgramOwnerPassword = "Road#Owner2026";
inline constexpr const char* kProgramManagerPin = "7316";

class ProgramTerminal {
 public:
  // `web_port`: the primary's web server, which the primary serves on and
  // every terminal joins and syncs through.
  ProgramTerminal(std::string name, std::filesystem::path folder, std::uint16_t web_port)
      : name_(std::move(name)), folder_(std::move(folder)), web_port_(web_port) {
    std::filesystem::create_directories(data_dir());
    std::mt19937_64 draw{std::random_device{}()};
    for (int i = 0; i < 4; ++i) host_key_ += std::to_string(draw());
  }
  ~ProgramTerminal() { stop(); }
  ProgramTerminal(const ProgramTerminal&) = delete;
  ProgramTerminal& operator=(const ProgramTerminal&) = delete;

  const std::string& name() const { return name_; }
  std::filesystem::path data_dir() const { return folder_ / name_; }
  std::filesystem::path log_path() const { return folder_ / (name_ + ".log"); }
  // The last lines of its log, for a failure's message.
  std::string log_tail(std::size_t lines = 40) const {
    std::ifstream in(log_path());
    std::vector<std::string> kept;
    for (std::string line; std::getline(in, line);) {
      kept.push_back(std::move(line));
      if (kept.size() > lines) kept.erase(kept.begin());
    }
    std::string tail;
    for (const auto& line : kept) tail += line + "\n";
    return tail;
  }
  std::filesystem::path database() const { return data_dir() / "pos.db"; }
  bool running() const { return pid_ > 0; }
  const std::string& token() const { return token_; }
  const std::string& program() const { return program_; }

  // A setting of the program's own environment for its next start (the
  // platforms' base URLs, say), beside those every terminal gets.
  void set_environment(std::string name, std::string value) {
    extra_env_.push_back(std::move(name) + "=" + std::move(value));
  }

  // Starts `program` on this terminal's folder and waits for its browser
  // host. Throws when the program ends or does not answer within 30 s.
  void start(const std::string& program) {
    if (running()) throw std::runtime_error(name_ + " runs already");
    program_ = program;
    host_port_ = tavolyn::testing::unused_port();
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).starts_with("TAVOLYN_")) continue;
      env.emplace_back(*e);
    }
    env.push_back("TAVOLYN_HOST_KEY=" + host_key_);
    env.push_back("TAVOLYN_DISCOVERY=off");
    env.push_back("TAVOLYN_WEB_PORT=" + std::to_string(web_port_));
    for (const auto& e : extra_env_) env.push_back(e);
    // The programs' log level for a look at a run (TAVOLYN_ROAD_LOG=debug).
    if (const char* level = std::getenv("TAVOLYN_ROAD_LOG"); level != nullptr && *level != '\0') {
      env.push_back(std::string("TAVOLYN_LOG=") + level);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{program, "--serve", "--port", std::to_string(host_port_), "--data-dir",
                                  data_dir().string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const std::string log = log_path().string();
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) throw std::runtime_error(name_ + ": cannot start " + program);
    pid_ = pid;
    const bool up = tavolyn::testing::eventually(
        [&] {
          if (reap(false)) throw std::runtime_error(name_ + " ended at start; its log ends:\n" + log_tail());
          net::HttpRequest probe;
          probe.url = base() + "/";
          probe.timeout = std::chrono::milliseconds(1000);
          return net::system_http_client().send(probe).ok();
        },
        std::chrono::seconds(30));
    // The folder, its log with it, goes with the test: what the log says comes along.
    if (!up) {
      throw std::runtime_error(name_ + ": its browser host did not answer within 30 s; its log ends:\n" + log_tail());
    }
  }

  // SIGTERM, and SIGKILL once 30 s have passed; nothing when not running.
  void stop() {
    if (!running()) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!reap(false)) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        reap(true);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Stops the process where it stands (SIGSTOP): it answers nothing, and
  // what its peers send it waits unread in its sockets, as on a till that
  // hangs. Then end_frozen() kills it (SIGKILL), and what it never read is
  // lost with it.
  void freeze() {
    if (running()) ::kill(pid_, SIGSTOP);
  }
  void end_frozen() {
    if (!running()) return;
    ::kill(pid_, SIGKILL);
    reap(true);
  }

  // The command's answer: its HTTP status (0 when none came) and its body.
  struct Answer {
    unsigned status = 0;
    std::string body;
    json::Value value() const {
      auto parsed = json::parse(body);
      return parsed ? std::move(parsed).value() : json::Value();
    }
  };
  Answer invoke(const std::string& command, const json::Value& args) {
    net::HttpRequest request;
    request.method = net::Method::Post;
    request.url = base() + "/__host/invoke/" + command;
    request.headers = {{"authorization", "Bearer " + host_key_}, {"content-type", "application/json"}};
    request.body = json::to_json(args);
    request.timeout = std::chrono::milliseconds(60'000);
    auto answer = net::system_http_client().send(request);
    if (!answer) return {0, answer.error()};
    return {answer->status, std::move(answer->body)};
  }
  // The answer of a command that must succeed (the test fails otherwise),
  // signed in when `token` is set.
  json::Value call(const std::string& command, json::Object args = {}, bool signed_in = true) {
    if (signed_in && !token_.empty()) args.push_back({"token", json::Value(token_)});
    Answer a = invoke(command, json::Value(std::move(args)));
    EXPECT_EQ(a.status, 200u) << name_ << " " << command << ": " << a.body;
    return a.value();
  }

  // The set-up wizard with the sample menu and floor kept; its sync server
  // on `sync_port`, then its services.
  void set_up_primary(std::uint16_t sync_port) {
    call("complete_setup_wizard",
         {{"input", json::Object{{"restaurantName", json::Value("Road Bistro")},
                                 {"displayName", json::Value("Road Owner")},
                                 {"username", json::Value(kProgramOwner)},
                                 {"password", json::Value(kProgramOwnerPassword)},
                                 {"pin", json::Value("2580")},
                                 {"managerPin", json::Value(kProgramManagerPin)},
                                 {"keepSampleData", json::Value(true)},
                                 {"terminalName", json::Value("Counter")}}}},
         false);
    sign_in();
    call("update_terminal_config",
         {{"config", json::Object{{"terminalId", json::Value("T1")},
                                  {"terminalName", json::Value("Counter")},
                                  {"role", json::Value("primary")},
                                  {"websocketPort", json::Value(std::int64_t{sync_port})},
                                  {"restPort", json::Value(std::int64_t{web_port_})}}}});
    call("start_post_setup_services", {}, false);
  }

  // Joins the primary on this machine with the manager PIN as a client whose
  // link goes to `sync_port`, then starts its services; its terminal id.
  std::string join(std::uint16_t sync_port, const std::string& terminal_name) {
    json::Object input{{"primaryAddress", json::Value("127.0.0.1")},
                       {"managerPin", json::Value(kProgramManagerPin)},
                       {"terminalName", json::Value(terminal_name)},
                       {"role", json::Value("client")}};
    Answer joined;
    (void)tavolyn::testing::eventually(
        [&] {
          joined = invoke("join_existing_setup", json::Value(json::Object{{"input", json::Value(input)}}));
          return joined.status == 200;
        },
        std::chrono::seconds(20));
    EXPECT_EQ(joined.status, 200u) << name_ << " join: " << joined.body;
    const json::Value answer = joined.value();
    const json::Value* id = answer.find("assignedTerminalId");
    const std::string terminal = id != nullptr && id->is_string() ? id->as_string() : "";
    sign_in();
    call("update_terminal_config",
         {{"config", json::Object{{"terminalId", json::Value(terminal)},
                                  {"terminalName", json::Value(terminal_name)},
                                  {"role", json::Value("client")},
                                  {"primaryAddress", json::Value("127.0.0.1")},
                                  {"websocketPort", json::Value(std::int64_t{sync_port})},
                                  {"restPort", json::Value(std::int64_t{web_port_})}}}});
    call("start_post_setup_services", {}, false);
    return terminal;
  }

  // Signs the owner in (again after a start): later calls carry the token.
  void sign_in() {
    token_.clear();
    Answer a;
    (void)tavolyn::testing::eventually(
        [&] {
          a = invoke("login", json::Value(json::Object{
                                  {"input", json::Object{{"username", json::Value(kProgramOwner)},
                                                         {"password", json::Value(kProgramOwnerPassword)}}}}));
          return a.status == 200;
        },
        std::chrono::seconds(10));
    ASSERT_EQ(a.status, 200u) << name_ << " login: " << a.body;
    const json::Value answer = a.value();
    if (const json::Value* t = answer.find("token"); t != nullptr && t->is_string()) token_ = t->as_string();
  }

  // The texts one query answers on this terminal's database, read through a
  // connection of the test's own (none when the file cannot be read yet).
  std::vector<std::string> rows(const std::string& sql) const {
    std::vector<std::string> out;
    sqlite3* db = nullptr;
    const std::string path = database().string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return {"<cannot open " + path + ">"};
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      out.push_back(std::string("<") + sqlite3_errmsg(db) + ">");
    } else {
      for (int rc = sqlite3_step(stmt); rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        out.emplace_back(text == nullptr ? "<null>" : text);
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }
  // Runs `sql` on this terminal's database through a connection of the
  // test's own, as someone with the file at hand would (the test fails when
  // it cannot).
  void write(const std::string& sql) const {
    sqlite3* db = nullptr;
    const std::string path = database().string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
      sqlite3_busy_timeout(db, 10000);
      char* failure = nullptr;
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &failure) != SQLITE_OK) {
        ADD_FAILURE() << name_ << ": " << sql << ": " << (failure != nullptr ? failure : "?");
      }
      sqlite3_free(failure);
    } else {
      ADD_FAILURE() << name_ << ": cannot open " << path;
    }
    sqlite3_close(db);
  }
  std::string text(const std::string& sql) const {
    auto r = rows(sql);
    return r.empty() ? "<none>" : r.front();
  }
  // Lines of its log that hold `what` (all when empty), from byte `from` of
  // it on.
  std::vector<std::string> log_lines(const std::string& what, std::uintmax_t from = 0) const;
  // How far its log runs now, in bytes: a mark for log_lines.
  std::uintmax_t log_size() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(log_path(), ec);
    return ec ? 0 : size;
  }

 private:
  std::string base() const { return "http://127.0.0.1:" + std::to_string(host_port_); }
  // Whether the process has ended (reaped); waits for it when `block`.
  bool reap(bool block) {
    if (pid_ <= 0) return true;
    int status = 0;
    const pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done == pid_ || done < 0) {
      pid_ = -1;
      return true;
    }
    return false;
  }

  std::string name_;
  std::filesystem::path folder_;
  std::uint16_t web_port_;
  std::uint16_t host_port_ = 0;
  std::string host_key_;
  std::string program_;
  std::string token_;
  std::vector<std::string> extra_env_;
  pid_t pid_ = -1;
};

inline std::vector<std::string> ProgramTerminal::log_lines(const std::string& what, std::uintmax_t from) const {
  std::vector<std::string> out;
  std::FILE* f = std::fopen(log_path().c_str(), "r");
  if (f == nullptr) return out;
  if (from > 0 && std::fseek(f, static_cast<long>(from), SEEK_SET) != 0) {
    std::fclose(f);
    return out;
  }
  char buf[8192];
  while (std::fgets(buf, sizeof buf, f) != nullptr) {
    if (what.empty() || std::string_view(buf).find(what) != std::string_view::npos) out.emplace_back(buf);
  }
  std::fclose(f);
  return out;
}

}  // namespace tavolyn::sync::testing
