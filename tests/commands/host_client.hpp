#pragma once
// A client of the browser host for road tests: one command posted over HTTP
// to 127.0.0.1 with the host key.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tavolyn::testing {

// The reply's status and body.
inline std::pair<unsigned, std::string> invoke_host(std::uint16_t port, std::string_view key,
                                                    const std::string& command, const std::string& body) {
  namespace http = boost::beast::http;
  boost::asio::io_context client;
  boost::asio::ip::tcp::socket socket(client);
  socket.connect({boost::asio::ip::address_v4::loopback(), port});
  http::request<http::string_body> req{http::verb::post, "/__host/invoke/" + command, 11};
  req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  req.set(http::field::authorization, "Bearer " + std::string(key));
  req.set(http::field::content_type, "application/json");
  req.body() = body;
  req.prepare_payload();
  http::write(socket, req);
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  return {res.result_int(), res.body()};
}

}  // namespace tavolyn::testing
