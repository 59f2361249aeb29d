#pragma once
// A TCP link to an upstream loopback port that a road test can pull like a
// cable: between the tills of one test program (cut_link.hpp) or between
// programs of their own (program_terminals.hpp).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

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

}  // namespace tavolyn::sync::testing
