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

#include "relay_testing.hpp"
#include "shell/context/asset_build.hpp"
#include "web_server/server.hpp"

namespace tavolyn::sync::testing {

// A TCP link to an upstream loopback port that can be cut: while cut, the
// connections through it are closed and new ones are closed as they come.
// Or silenced, as a pulled cable looks to both ends: nothing passes either
// way and nothing closes (a close or an error included), new connections
// wait at the door, and at heal() everything held goes on in its order, as
// TCP's own retransmissions would carry it once the cable is back.
// Every socket lives on the link's one thread.
class CuttableLink {
  using tcp = boost::asio::ip::tcp;
 public:
  explicit CuttableLink(std::uint16_t upstream)
      : upstream_(upstream), acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~CuttableLink() {
    on_thread([this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      close_all();
      held_.clear();
    });
    io_.stop();
    thread_.join();
  }
  CuttableLink(const CuttableLink&) = delete;
  CuttableLink& operator=(const CuttableLink&) = delete;

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // Bytes passed on towards the upstream port so far: what the far end has
  // been handed of what this side sent.
  std::uint64_t passed_up() const { return passed_up_.load(); }
  void cut() {
    on_thread([this] {
      cut_ = true;
      close_all();
      held_.clear();  // what waited closes with it
    });
  }
  void silence() {
    on_thread([this] { silent_ = true; });
  }
  void heal() {
    on_thread([this] {
      cut_ = false;
      silent_ = false;
      auto held = std::move(held_);
      held_.clear();
      for (auto& go_on : held) go_on();
    });
  }

 private:
  struct Pair {
    explicit Pair(tcp::socket s) : down(std::move(s)), up(down.get_executor()) {}
    tcp::socket down;
    tcp::socket up;
    std::array<char, 16384> to_up{};
    std::array<char, 16384> to_down{};
  };

  template <class F>
  void on_thread(F f) {
    std::promise<void> done;
    boost::asio::post(io_, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }
  // Runs `go_on` now, or at heal() while the link is silent.
  void pass(std::function<void()> go_on) {
    if (silent_) {
      held_.push_back(std::move(go_on));
    } else {
      go_on();
    }
  }
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket s) {
      if (ec) return;
      if (!cut_) {  // else it closes as it goes
        auto waiting = std::make_shared<tcp::socket>(std::move(s));
        pass([this, waiting] {
          if (!cut_) join(std::move(*waiting));
        });
      }
      accept();
    });
  }
  void join(tcp::socket s) {
    auto p = std::make_shared<Pair>(std::move(s));
    pairs_.push_back(p);
    p->up.async_connect({boost::asio::ip::make_address("127.0.0.1"), upstream_}, [this, p](boost::system::error_code ec) {
      if (ec) return close(*p);
      pump(p, p->down, p->up, p->to_up, &passed_up_);
      pump(p, p->up, p->down, p->to_down, nullptr);
    });
  }
  void pump(std::shared_ptr<Pair> p, tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer,
            std::atomic<std::uint64_t>* counted) {
    from.async_read_some(boost::asio::buffer(buffer), [this, p, &from, &to, &buffer, counted](boost::system::error_code ec, std::size_t n) {
      pass([this, p, &from, &to, &buffer, counted, ec, n] {
        if (ec) return close(*p);
        boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n), [this, p, &from, &to, &buffer, counted](boost::system::error_code failed, std::size_t written) {
          if (failed) return close(*p);
          if (counted != nullptr) *counted += written;
          pump(p, from, to, buffer, counted);
        });
      });
    });
  }
  static void close(Pair& p) {
    boost::system::error_code ignored;
    p.down.close(ignored);
    p.up.close(ignored);
  }
  void close_all() {
    for (auto& weak : pairs_) {
      if (auto p = weak.lock()) close(*p);
    }
    pairs_.clear();
  }

  std::uint16_t upstream_;
  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  std::vector<std::weak_ptr<Pair>> pairs_;  // on the thread only
  bool cut_ = false;                        // on the thread only
  bool silent_ = false;                     // on the thread only
  std::vector<std::function<void()>> held_;  // on the thread only: what waits for heal()
  std::atomic<std::uint64_t> passed_up_{0};
  std::thread thread_;
};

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
