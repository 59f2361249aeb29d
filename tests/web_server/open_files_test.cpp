// The web server under the usual limit of 1,024 open files: a flood of idle
// connections and a process out of descriptors leave the server answering,
// its threads idle and the database able to open its files. Its own test
// program, since it lowers the process's limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "common/open_files.hpp"
#include "db/sqlite.hpp"
#include "web_fixture.hpp"

namespace tavolyn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr rlim_t kUsualLimit = 1024;

double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What the process spends over a second in which nobody asks it anything.
double idle_cpu_seconds() {
  const double before = cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  return cpu_seconds() - before;
}

std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class OpenFilesTest : public WebServerTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved_), 0);
    ASSERT_GE(saved_.rlim_max, kUsualLimit);
    rlimit usual = saved_;
    usual.rlim_cur = kUsualLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &usual), 0);
    WebServerTest::SetUp();
  }
  void TearDown() override {
    WebServerTest::TearDown();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }

  rlimit saved_{};
};

// One connection that asks again and again, timing each answer.
class Probe {
 public:
  explicit Probe(std::uint16_t port) : stream_(io_) {
    stream_.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  }
  // Milliseconds per answer, sorted; empty when one failed.
  std::vector<double> ask(int times) {
    std::vector<double> ms;
    for (int i = 0; i < times; ++i) {
      auto begin = std::chrono::steady_clock::now();
      http::request<http::empty_body> req{http::verb::get, "/api/kds/auth/users", 11};
      req.set(http::field::host, "127.0.0.1");
      beast::error_code ec;
      http::write(stream_, req, ec);
      http::response<http::string_body> res;
      if (!ec) http::read(stream_, buffer_, res, ec);
      if (ec || res.result_int() != 200) return {};
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms;
  }

 private:
  asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

double p99(const std::vector<double>& sorted) { return sorted[sorted.size() * 99 / 100]; }

// A child process with the hard limit as its own opens `count` connections
// to `port` and holds them, idle, until the parent closes its end of
// `hold`. It reports how many it opened on `report`. Only system calls after
// the fork: the parent runs threads.
pid_t flood(std::uint16_t port, int count, const int (&report)[2], const int (&hold)[2]) {
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(report[0]);
  ::close(hold[1]);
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
  (void)!::write(report[1], &opened, sizeof opened);
  char byte;
  (void)!::read(hold[0], &byte, 1);  // returns once the parent closes its end
  ::_exit(0);
}

TEST(OpenFileLimit, TheProgramRaisesItsSoftLimitToTheHardOne) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min<rlim_t>(kUsualLimit, saved.rlim_max);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(raise_open_file_limit(), saved.rlim_max);
  rlimit now{};
  ::getrlimit(RLIMIT_NOFILE, &now);
  EXPECT_EQ(now.rlim_cur, saved.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &saved);
}

TEST(OpenFileLimit, TheConnectionCapKeepsAQuarterOfTheLimitForEverythingElse) {
  struct Case {
    std::uint64_t limit;
    std::size_t connections;
    std::uint64_t ceiling;
  } cases[] = {{1024, 768, 768}, {256, 192, 192}, {20000, 4096, 18976}, {100, 36, 36}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    auto limits = web::connection_limits(c.limit);
    EXPECT_EQ(limits.max_connections, c.connections);
    EXPECT_EQ(limits.descriptor_ceiling, c.ceiling);
  }
}

TEST_F(OpenFilesTest, TwoThousandIdleConnectionsLeaveTheServerAnsweringAndDescriptorsInReserve) {
  Probe probe(port());
  auto idle = probe.ask(1000);
  ASSERT_FALSE(idle.empty());

  int report[2], hold[2];
  ASSERT_EQ(::pipe(report), 0);
  ASSERT_EQ(::pipe(hold), 0);
  pid_t child = flood(port(), 2000, report, hold);
  ASSERT_GT(child, 0);
  ::close(report[1]);
  ::close(hold[0]);
  int opened = 0;
  ASSERT_EQ(::read(report[0], &opened, sizeof opened), static_cast<ssize_t>(sizeof opened));
  EXPECT_EQ(opened, 2000);

  // Connections beyond the cap were closed as they came, and nothing spins.
  EXPECT_LT(idle_cpu_seconds(), 0.25);
  auto flooded = probe.ask(1000);
  ASSERT_FALSE(flooded.empty()) << "the kept-alive connection got no answer under the flood";
  std::cout << "trivial route, 1,000 answers: p99 idle " << p99(idle) << " ms, with 2,000 idle connections "
            << p99(flooded) << " ms\n";
  EXPECT_LE(open_descriptors(), web::connection_limits(kUsualLimit).descriptor_ceiling + 16);
  {
    TempDir dir;
    auto opened_db = db::Connection::open(dir.path() / "another.db");
    EXPECT_TRUE(opened_db.ok()) << opened_db.error().text();
  }

  ::close(hold[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(report[0]);
  // Its connections gone, the server takes new ones again.
  auto fresh = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (request("GET", "/favicon.svg").status != 200) {
    ASSERT_LT(std::chrono::steady_clock::now(), fresh) << "a new connection was never answered";
  }
}

TEST_F(OpenFilesTest, AnAcceptWithoutDescriptorsWaitsInsteadOfSpinning) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checker opens a pipe to test that an object's
  // memory can be read; with every descriptor taken it cannot, and it reports
  // the server's first error code as an object of the wrong type. The normal
  // build runs this test.
  GTEST_SKIP() << "the sanitizers need descriptors that this test takes away";
#endif
  asio::io_context io;
  beast::tcp_stream client(io);
  client.socket().open(asio::ip::tcp::v4());
  std::vector<int> filler;
  while (true) {
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    filler.push_back(fd);
  }
  ASSERT_EQ(errno, EMFILE);
  // The handshake completes in the kernel; the server's accept finds no descriptor.
  client.socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  http::request<http::empty_body> req{http::verb::get, "/favicon.svg", 11};
  req.set(http::field::host, "127.0.0.1");
  http::write(client, req);
  const double spent = idle_cpu_seconds();
  for (int fd : filler) ::close(fd);
  EXPECT_LT(spent, 0.25) << "the accept loop spun while the process was out of descriptors";

  // With descriptors back, the waiting connection is served.
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  beast::error_code ec;
  http::read(client, buffer, res, ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(res.result_int(), 200u);
}

}  // namespace
}  // namespace tavolyn::testing
