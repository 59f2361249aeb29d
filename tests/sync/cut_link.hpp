#pragma once
// What the road tests of terminals over loopback cut and serve: a TCP link
// that can be pulled like a cable, the primary's web server for the
// clients' full sync, and three tills whose clients each sit behind a link
// of their own.

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "cuttable_link.hpp"
#include "relay_testing.hpp"
#include "shell/context/asset_build.hpp"
#include "web_server/server.hpp"

namespace tavolyn::sync::testing {

// The primary's web server over its database, for the clients' full sync.
struct PrimaryWeb {
  explicit PrimaryWeb(Till& primary)
      : assets(shell::to_table(shell::build_assets({{"/index.html", "<!doctype html><title>T</title>"}}))) {
    state = std::make_shared<web::WebServerState>();
    state->db = primary.shared_db();
    state->services = primary.ctx().services;
    state->sync_token = kRelayToken;
    state->assets = &assets;
    state->local_ip = [] { return std::optional<std::string>("127.0.0.1"); };
    web::WebServerOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.threads = 2;
    auto started = web::WebServer::start(options, state);
    if (!started) throw std::runtime_error("web server: " + started.error());
    server = std::move(started).value();
  }
  assets::AssetTable assets;
  std::shared_ptr<web::WebServerState> state;
  std::unique_ptr<web::WebServer> server;
};

// Three tills started with no full sync at all, whatever reaches a till
// reaching it through the live link and the change log alone: the primary
// on `sync_port`, the clients T2 and T3 reaching it through the ports given.
inline std::vector<std::unique_ptr<Till>> start_log_only_tills(std::uint16_t sync_port, std::uint16_t t2_port,
                                                               std::uint16_t t3_port,
                                                               ServiceTimings timings = testing::quick_timings()) {
  using namespace std::chrono_literals;
  ::setenv("TAVOLYN_DISCOVERY", "off", 1);
  std::vector<std::unique_ptr<Till>> tills;
  tills.push_back(std::make_unique<Till>("T1", db::TerminalRole::Primary, sync_port));
  tills.push_back(std::make_unique<Till>("T2", db::TerminalRole::Client, t2_port));
  tills.push_back(std::make_unique<Till>("T3", db::TerminalRole::Client, t3_port));
  TransportOptions transport = testing::loopback_transport();
  transport.client.max_backoff = 400ms;
  tills[0]->start(lan_full_sync_not_built, testing::loopback_transport(), timings);
  tills[1]->start(lan_full_sync_not_built, transport, timings);
  tills[2]->start(lan_full_sync_not_built, transport, timings);
  return tills;
}

// Three tills with every client behind a link of its own that the test can
// cut, and no full sync: one order edited on several tills, some of them
// away, converges through the live link and the change log alone.
struct EveryClientCuttable {
  EveryClientCuttable()
      : log({"tavolyn_lib", "tavolyn_lib::sync::handlers", "tavolyn_lib::sync::server"}, spdlog::level::info),
        sync_port(testing::unused_port()),
        to_t2(sync_port),
        to_t3(sync_port),
        tills(start_log_only_tills(sync_port, to_t2.port(), to_t3.port())) {}
  ~EveryClientCuttable() {
    tills.clear();
    ::unsetenv("TAVOLYN_DISCOVERY");
  }
  Till& primary() { return *tills[0]; }
  Till& t2() { return *tills[1]; }
  Till& t3() { return *tills[2]; }
  CuttableLink& link_of(Till& client) { return &client == tills[1].get() ? to_t2 : to_t3; }
  bool all_connected() { return primary().manager().connected_client_count() == 2; }
  // Both clients linked, each with its catch-up done.
  bool linked() { return eventually([&] { return all_connected(); }) && testing::catch_ups_done(log, 2); }
  void cut(Till& client) {
    link_of(client).cut();
    ASSERT_TRUE(eventually([&] { return !client.manager().has_live_link(); }));
    ASSERT_TRUE(eventually([&] { return primary().manager().connected_client_count() == 1; }));
  }
  void heal(Till& client) {
    link_of(client).heal();
    ASSERT_TRUE(eventually([&] { return client.manager().has_live_link() && all_connected(); }));
  }
  // Every till holds the order's rows as the primary does, and `shape` holds
  // of each till's copy.
  bool order_alike(const std::string& order_id, const std::function<bool(Till&)>& shape) {
    const auto held = primary().order_rows(order_id);
    for (auto& t : tills) {
      if (t->order_rows(order_id) != held || !shape(*t)) return false;
    }
    return true;
  }
  std::string order_rows_text(const std::string& order_id) {
    std::string out;
    for (auto& t : tills) out += t->id() + ": " + ::testing::PrintToString(t->order_rows(order_id)) + "\n";
    return out;
  }
  testing::LogCapture log;
  std::uint16_t sync_port;
  CuttableLink to_t2;
  CuttableLink to_t3;
  std::vector<std::unique_ptr<Till>> tills;
};

}  // namespace tavolyn::sync::testing
