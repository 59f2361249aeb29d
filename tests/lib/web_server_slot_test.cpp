// The run's web server as the host keeps it: started by the start-up's hook on the port
// TAVOLYN_WEB_PORT names once the run's services exist, and gone, port and all, at stop().

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "lib/web_server_slot.hpp"
#include "sync/manager_slot.hpp"
#include "testing/db_fixture.hpp"
#include "testing/eventually.hpp"
#include "testing/ports.hpp"

namespace tavolyn::app {
namespace {

using tavolyn::testing::eventually;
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

// Another program holds the port: the start says why, the board shows it
// with what to do, a second start while it is tried changes nothing, and the
// server comes up by itself once the port is free.
TEST(WebServerSlot, APortHeldByAnotherProgramIsTriedAgainUntilItIsFree) {
  auto db = testing::open_fresh_database();
  const std::uint16_t port = unused_port();
  ::setenv("TAVOLYN_WEB_PORT", std::to_string(port).c_str(), 1);
  boost::asio::io_context io;
  auto held = std::make_unique<boost::asio::ip::tcp::acceptor>(
      io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("0.0.0.0"), port));
  sync::SyncManagerSlot sync_slot;
  commands::Services services;
  services.sync_slot = &sync_slot;
  auto slot = std::make_shared<WebServerSlot>(nullptr, [] { return std::string("T1"); });
  slot->set_retry(std::chrono::milliseconds(50));
  slot->provide(services, nullptr);
  auto first = slot->serve(db->db, std::nullopt);
  ASSERT_FALSE(first.ok());
  EXPECT_NE(first.error().find("in use"), std::string::npos) << first.error();
  auto status = [&] { return sync_slot.service_board().status(sync::kWebServerService); };
  ASSERT_TRUE(status().has_value());
  EXPECT_EQ(status()->state, sync::ServiceState::Failed);
  EXPECT_NE(status()->advice.value_or("").find("TAVOLYN_WEB_PORT"), std::string::npos);
  EXPECT_TRUE(slot->serve(db->db, std::nullopt).ok()) << "a start while it is tried changes nothing";
  ASSERT_TRUE(eventually([&] { return status()->failed_tries >= 2; }));
  EXPECT_EQ(slot->port(), 0);

  held.reset();
  ASSERT_TRUE(eventually([&] { return slot->port() == port; }));
  EXPECT_EQ(status()->state, sync::ServiceState::Running);
  EXPECT_TRUE(answers(port));
  EXPECT_TRUE(slot->serve(db->db, std::nullopt).ok()) << "a start while it serves changes nothing";
  slot->stop();
  EXPECT_FALSE(answers(port));
  ::unsetenv("TAVOLYN_WEB_PORT");
}

// A stop ends the tries of a server whose port stays held.
TEST(WebServerSlot, AStopEndsTheTriesOfAHeldPort) {
  auto db = testing::open_fresh_database();
  const std::uint16_t port = unused_port();
  ::setenv("TAVOLYN_WEB_PORT", std::to_string(port).c_str(), 1);
  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor held(io, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("0.0.0.0"), port));
  auto slot = std::make_shared<WebServerSlot>(nullptr, [] { return std::string("T1"); });
  slot->set_retry(std::chrono::milliseconds(20));
  slot->provide(commands::Services{}, nullptr);
  EXPECT_FALSE(slot->serve(db->db, std::nullopt).ok());
  slot->stop();  // joins the tries
  EXPECT_EQ(slot->port(), 0);
  ::unsetenv("TAVOLYN_WEB_PORT");
}

}  // namespace
}  // namespace tavolyn::app
