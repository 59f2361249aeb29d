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
#include "testing/connection_flood.hpp"
#include "db/sqlite.hpp"
#include "web_fixture.hpp"

namespace tavolyn::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

constexpr rlim_t kUsualLimit = 1024;

class OpenFilesTest : public WebServerTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(limit_.lowered());
    WebServerTest::SetUp();
  }

  // Lowered before the server starts, as the program runs it.
  LowerOpenFileLimit limit_{kUsualLimit};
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

// The status of a GET of the sign-in names from the local address `from`, 0 when refused.
unsigned ask_once(std::uint16_t port, const char* from) {
  return static_cast<unsigned>(request_from(port, from, "GET", "/api/kds/auth/users").status);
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
    std::size_t per_address;
  } cases[] = {{1024, 768, 768, 64}, {256, 192, 192, 48}, {20000, 4096, 18976, 64}, {100, 36, 36, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    auto limits = web::connection_limits(c.limit);
    EXPECT_EQ(limits.max_connections, c.connections);
    EXPECT_EQ(limits.descriptor_ceiling, c.ceiling);
    EXPECT_EQ(limits.per_address, c.per_address);
  }
}

TEST_F(OpenFilesTest, TwoThousandIdleConnectionsLeaveTheServerAnsweringAndDescriptorsInReserve) {
  Probe probe(port());
  auto idle = probe.ask(1000);
  ASSERT_FALSE(idle.empty());

  ConnectionFlood flood(port(), 2000);
  ASSERT_EQ(flood.opened(), 2000);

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

  flood.end();
  // Its connections gone, the server takes new ones again.
  auto fresh = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (request("GET", "/favicon.svg").status != 200) {
    ASSERT_LT(std::chrono::steady_clock::now(), fresh) << "a new connection was never answered";
  }
}

TEST_F(OpenFilesTest, OneAddressHoldingTwoThousandConnectionsLeavesTheDoorOpenToTheOthers) {
  const std::size_t before = open_descriptors();
  ConnectionFlood flood(port(), 2000);
  ASSERT_EQ(flood.opened(), 2000);

  // A kitchen screen and handhelds, each from an address of its own, on fresh connections.
  int answered = 0;
  for (int i = 0; i < 250; ++i) {
    if (ask_once(port(), i % 2 == 0 ? "127.0.0.2" : "127.0.0.3") == 200) ++answered;
  }
  EXPECT_EQ(answered, 250);
  EXPECT_LE(open_descriptors(), before + web::connection_limits(kUsualLimit).per_address + 16);

  flood.end();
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
  TakeEveryDescriptor filler;
  ASSERT_TRUE(filler.exhausted());
  // The handshake completes in the kernel; the server's accept finds no descriptor.
  client.socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port()));
  http::request<http::empty_body> req{http::verb::get, "/favicon.svg", 11};
  req.set(http::field::host, "127.0.0.1");
  http::write(client, req);
  const double spent = idle_cpu_seconds();
  filler.give_back();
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
