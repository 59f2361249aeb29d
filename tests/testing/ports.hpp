#pragma once
// A port for a test to listen on, or to find nobody listening on.
//
// The kernel's own pick (binding port 0) comes from the range it also hands
// to outgoing connections, and the tests running beside this one open
// thousands of those: a port it picked and let go may be one connection's
// end by the time the test binds it. These come from below that range,
// drawn at random and checked free on every address first.
//
// Checked free is not enough on its own: two test programs drawing at once
// can both find one port free before either listens on it, and then one
// test's tills link to the other's primary. So a drawn port is also claimed,
// for as long as the drawing process lives, by a file named after it in a
// folder every test program shares (the browser tests' harness claims its
// ports there too). A claim is made whole or not at all (a link of a
// finished file), and one whose process has ended is taken over.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tavolyn::testing {

namespace port_claims {

inline constexpr const char* kFolder = "/tmp/tavolyn-test-ports";

class Claims {
 public:
  static Claims& held() {
    static Claims claims;
    return claims;
  }

  // False when another living process holds the port (or this one already
  // handed it out). Where the folder cannot be written a port goes unclaimed,
  // as before claims were made.
  bool claim(std::uint16_t port) {
    std::lock_guard lock(mu_);
    if (!usable_) return true;
    const std::string path = std::string(kFolder) + "/" + std::to_string(port);
    const std::string draft = path + ".draft." + std::to_string(pid_) + "." + std::to_string(++drafts_);
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!write_pid(draft)) return true;
      const bool linked = ::link(draft.c_str(), path.c_str()) == 0;
      const int cause = errno;
      ::unlink(draft.c_str());
      if (linked) {
        mine_.push_back(path);
        return true;
      }
      if (cause != EEXIST) return true;
      const pid_t holder = read_pid(path);
      if (holder <= 0 || alive(holder)) return false;
      // Its process has ended: moved aside first, so that of two programs
      // taking one stale claim over only one removes it.
      const std::string gone = path + ".gone." + std::to_string(pid_) + "." + std::to_string(++drafts_);
      if (::rename(path.c_str(), gone.c_str()) == 0) ::unlink(gone.c_str());
    }
    return false;
  }

  // A port found taken after it was claimed is of no use to anyone here.
  void release(std::uint16_t port) {
    std::lock_guard lock(mu_);
    const std::string path = std::string(kFolder) + "/" + std::to_string(port);
    for (auto it = mine_.begin(); it != mine_.end(); ++it) {
      if (*it != path) continue;
      ::unlink(path.c_str());
      mine_.erase(it);
      return;
    }
  }

  ~Claims() {
    // A forked child that exits normally must not take its parent's claims.
    if (::getpid() != pid_) return;
    for (const auto& path : mine_) ::unlink(path.c_str());
  }

 private:
  Claims() : pid_(::getpid()) {
    ::mkdir(kFolder, 01777);
    usable_ = ::access(kFolder, W_OK) == 0;
  }

  bool write_pid(const std::string& path) const {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::string text = std::to_string(pid_) + "\n";
    const bool whole = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return whole;
  }

  static pid_t read_pid(const std::string& path) {
    std::ifstream in(path);
    long pid = 0;
    in >> pid;
    return in ? static_cast<pid_t>(pid) : 0;
  }

  static bool alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

  std::mutex mu_;
  pid_t pid_;
  bool usable_ = false;
  unsigned long drafts_ = 0;
  std::vector<std::string> mine_;
};

}  // namespace port_claims

inline std::uint16_t unused_port() {
  static const int below = [] {
    int low = 32768, high = 60999;
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    range >> low >> high;
    return low;
  }();
  namespace ip = boost::asio::ip;
  boost::asio::io_context io;
  if (below > 11000) {
    thread_local std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<int> pick(10000, below - 1);
    for (int tries = 0; tries < 200; ++tries) {
      const auto port = static_cast<std::uint16_t>(pick(draw));
      if (!port_claims::Claims::held().claim(port)) continue;
      ip::tcp::acceptor probe(io);
      boost::system::error_code ec;
      probe.open(ip::tcp::v4(), ec);
      if (!ec) probe.bind({ip::address_v4::any(), port}, ec);
      if (!ec) return port;
      port_claims::Claims::held().release(port);
    }
  }
  ip::tcp::acceptor probe(io, {ip::address_v4::any(), 0});
  return probe.local_endpoint().port();
}

}  // namespace tavolyn::testing
