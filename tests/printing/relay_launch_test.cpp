// The launch-time start of the print relay puts its relay in the slot that
// the relay commands read.

#include <gtest/gtest.h>

#include "lib/program_services.hpp"
#include "lib/startup.hpp"
#include "print_testing.hpp"
#include "testing/db_fixture.hpp"

namespace tavolyn::printing {
namespace {

TEST(RelayLaunch, AnEnabledRelayStartsAtLaunchIntoTheCommandsSlot) {
  tavolyn::testing::TempDir dir;
  const auto db_path = tavolyn::testing::make_fresh_database_file(dir.path());
  const std::uint16_t port = testing::closed_port();
  {
    auto conn = db::Connection::open(db_path);
    ASSERT_TRUE(conn.ok());
    ASSERT_TRUE(conn->execute("UPDATE settings SET print_relay_enabled = 1, print_relay_port = ?1, "
                              "printer_bill = 'POS-80' WHERE id = 1",
                              port)
                    .ok());
  }
  commands::EventBus events;
  RelaySlot relay;
  app::ProgramServices services(dir.path(), crypto::process_key_custody(), events, nullptr, &relay);
  app::StartupHooks hooks;
  app::plug_relay_start(hooks, relay);
  testing::LogCapture log("tavolyn_lib");

  app::auto_start_print_relay(db_path, hooks);

  EXPECT_TRUE(log.contains("info Print relay server auto-started on port " + std::to_string(port)));
  auto status = services.services().relay->status();
  EXPECT_TRUE(status.running);
  EXPECT_EQ(status.port, port);
}

}  // namespace
}  // namespace tavolyn::printing
