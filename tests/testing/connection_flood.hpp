#pragma once
// What the servers' tests under a low open-file limit share: the limit
// itself, a child process that holds many idle connections to a port, a
// process out of descriptors, and what the test process spends and holds
// meanwhile.

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavolyn::testing {

// The usual soft limit of many systems, which the servers must live with.
inline constexpr rlim_t kUsualOpenFileLimit = 1024;

// Lowers the process's soft open-file limit to `soft` while it lives;
// lowered() is false when the hard limit is below it.
class LowerOpenFileLimit {
 public:
  explicit LowerOpenFileLimit(rlim_t soft = kUsualOpenFileLimit) {
    if (::getrlimit(RLIMIT_NOFILE, &saved_) != 0 || saved_.rlim_max < soft) return;
    rlimit lower = saved_;
    lower.rlim_cur = soft;
    lowered_ = ::setrlimit(RLIMIT_NOFILE, &lower) == 0;
  }
  ~LowerOpenFileLimit() {
    if (lowered_) ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  LowerOpenFileLimit(const LowerOpenFileLimit&) = delete;
  LowerOpenFileLimit& operator=(const LowerOpenFileLimit&) = delete;
  bool lowered() const { return lowered_; }

 private:
  rlimit saved_{};
  bool lowered_ = false;
};

// Every descriptor the process has left, taken while it lives (or until
// give_back()); exhausted() is true when the last open failed for the limit.
class TakeEveryDescriptor {
 public:
  TakeEveryDescriptor() {
    while (true) {
      int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      taken_.push_back(fd);
    }
    exhausted_ = errno == EMFILE;
  }
  ~TakeEveryDescriptor() { give_back(); }
  TakeEveryDescriptor(const TakeEveryDescriptor&) = delete;
  TakeEveryDescriptor& operator=(const TakeEveryDescriptor&) = delete;
  bool exhausted() const { return exhausted_; }
  void give_back() {
    for (int fd : taken_) ::close(fd);
    taken_.clear();
  }

 private:
  std::vector<int> taken_;
  bool exhausted_ = false;
};

inline double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What the process spends over a second in which nobody asks it anything.
inline double idle_cpu_seconds() {
  const double before = cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return cpu_seconds() - before;
}

inline std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A child process with the hard limit as its own opens `count` plain TCP
// connections to the loopback `port` and holds them, saying nothing, until
// end() or the flood's end; opened() says how many it opened. Only system
// calls after the fork: the parent runs threads.
class ConnectionFlood {
 public:
  ConnectionFlood(std::uint16_t port, int count) {
    if (::pipe(report_) != 0 || ::pipe(hold_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) hold(port, count);
    ::close(report_[1]);
    ::close(hold_[0]);
    if (child_ < 0 || ::read(report_[0], &opened_, sizeof opened_) != static_cast<ssize_t>(sizeof opened_)) {
      opened_ = -1;
    }
  }
  ~ConnectionFlood() { end(); }
  ConnectionFlood(const ConnectionFlood&) = delete;
  ConnectionFlood& operator=(const ConnectionFlood&) = delete;

  // -1 when the child could not be started or said nothing.
  int opened() const { return opened_; }
  // Closes every connection of the flood (the child ends) and waits for it.
  void end() {
    if (child_ <= 0) return;
    ::close(hold_[1]);
    int status = 0;
    ::waitpid(child_, &status, 0);
    ::close(report_[0]);
    child_ = 0;
  }

 private:
  [[noreturn]] void hold(std::uint16_t port, int count) {
    ::close(report_[0]);
    ::close(hold_[1]);
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int opened = 0;
    for (int i = 0; i < count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        continue;
      }
      ++opened;
    }
    (void)!::write(report_[1], &opened, sizeof opened);
    char byte;
    (void)!::read(hold_[0], &byte, 1);  // returns once the parent closes its end
    ::_exit(0);
  }

  int report_[2] = {-1, -1};
  int hold_[2] = {-1, -1};
  pid_t child_ = -1;
  int opened_ = -1;
};

}  // namespace tavolyn::testing
