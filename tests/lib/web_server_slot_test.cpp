// The run's web server as the host keeps it: started by the start-up's hook on the port
// TAVOLYN_WEB_PORT names once the run's services exist, and gone, port and all, at stop().

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "lib/web_server_slot.hpp"
#include "testing/db_fixture.hpp"
#include "testing/ports.hpp"

namespace tavolyn::app {
namespace {

using tavolyn::testing::unused_port;

bool answers(std::uint16_t port) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket s(io);
  boost::system::error_code ec;
  s.connect({boost::asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

TEST(WebServerSlot, StartsOnceTheServicesExistAndStopFreesThePort) {
  auto db = testing::open_fresh_database();
  const std::uint16_t port = unused_port();
  ::setenv("TAVOLYN_WEB_PORT", std::to_string(port).c_str(), 1);
  auto slot = std::make_shared<WebServerSlot>(nullptr, [] { return std::string("T1"); });
  StartupHooks hooks;
  slot->plug(hooks);
  StartupFacts facts;
  auto started = std::async(std::launch::async, [&] { return hooks.start_web_server(db->db, facts); });
  EXPECT_EQ(started.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  slot->provide(commands::Services{}, nullptr);
  auto status = started.get();
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(slot->port(), port);
  EXPECT_TRUE(answers(port));
  slot->stop();
  EXPECT_FALSE(answers(port));
  ::unsetenv("TAVOLYN_WEB_PORT");
}

TEST(WebServerSlot, AStopReleasesAStartStillWaitingForTheServices) {
  auto db = testing::open_fresh_database();
  auto slot = std::make_shared<WebServerSlot>(nullptr, [] { return std::string("T1"); });
  StartupHooks hooks;
  slot->plug(hooks);
  auto started = std::async(std::launch::async, [&] { return hooks.start_web_server(db->db, StartupFacts{}); });
  slot->stop();
  auto status = started.get();
  EXPECT_FALSE(status.ok());
}

}  // namespace
}  // namespace tavolyn::app
