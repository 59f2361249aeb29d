#pragma once
// A port for a test to listen on, or to find nobody listening on.
//
// The kernel's own pick (binding port 0) comes from the range it also hands
// to outgoing connections, and the tests running beside this one open
// thousands of those: a port it picked and let go may be one connection's
// end by the time the test binds it. These come from below that range,
// drawn at random and checked free on every address first.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <fstream>
#include <random>

namespace tavolyn::testing {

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
      ip::tcp::acceptor probe(io);
      boost::system::error_code ec;
      probe.open(ip::tcp::v4(), ec);
      if (!ec) probe.bind({ip::address_v4::any(), port}, ec);
      if (!ec) return port;
    }
  }
  ip::tcp::acceptor probe(io, {ip::address_v4::any(), 0});
  return probe.local_endpoint().port();
}

}  // namespace tavolyn::testing
