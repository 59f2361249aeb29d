#pragma once
// What the road tests of terminals over loopback cut and serve: a TCP link
// that can be pulled like a cable, and the primary's web server for the
// clients' full sync.

#include <array>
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
      pump(p, p->down, p->up, p->to_up);
      pump(p, p->up, p->down, p->to_down);
    });
  }
  void pump(std::shared_ptr<Pair> p, tcp::socket& from, tcp::socket& to, std::array<char, 16384>& buffer) {
    from.async_read_some(boost::asio::buffer(buffer), [this, p, &from, &to, &buffer](boost::system::error_code ec, std::size_t n) {
      pass([this, p, &from, &to, &buffer, ec, n] {
        if (ec) return close(*p);
        boost::asio::async_write(to, boost::asio::buffer(buffer.data(), n), [this, p, &from, &to, &buffer](boost::system::error_code failed, std::size_t) {
          if (failed) return close(*p);
          pump(p, from, to, buffer);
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

}  // namespace tavolyn::sync::testing
