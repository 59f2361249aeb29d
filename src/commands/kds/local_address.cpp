#include "commands/kds/local_address.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

namespace tavolyn::kds {
namespace {

// A public address; nothing is ever sent to it.
constexpr unsigned char kPublicProbe[4] = {8, 8, 8, 8};
constexpr unsigned short kProbePort = 80;

}  // namespace

Result<std::string> default_route_ipv4() {
  namespace asio = boost::asio;
  using udp = asio::ip::udp;
  asio::io_context io;
  udp::socket socket(io);
  boost::system::error_code ec;
  socket.open(udp::v4(), ec);
  if (!ec) socket.bind(udp::endpoint(asio::ip::address_v4::any(), 0), ec);
  if (ec) return err("Failed to create socket: " + ec.message());

  const asio::ip::address_v4 probe(asio::ip::address_v4::bytes_type{kPublicProbe[0], kPublicProbe[1],
                                                                    kPublicProbe[2], kPublicProbe[3]});
  socket.connect(udp::endpoint(probe, kProbePort), ec);
  if (ec) return err("Failed to determine local IP: " + ec.message());

  udp::endpoint local = socket.local_endpoint(ec);
  if (ec) return err("Failed to get local address: " + ec.message());
  return local.address().to_string();
}

}  // namespace tavolyn::kds
