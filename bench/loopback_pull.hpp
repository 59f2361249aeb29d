#pragma once
// One full-history pull, GET /api/sync/pull?mode=full, from a primary's web
// server on a loopback port: the body read in 64 KB pieces and dropped
// unless `keep_body`, so that the caller holds nothing of a year's answer.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "db/business_date.hpp"
#include "db/sqlite.hpp"
#include "sync/terminal_credentials.hpp"

namespace tavolyn::bench {

struct PullAnswer {
  unsigned status = 0;
  std::size_t bytes = 0;
  std::string body;  // kept only when asked for
  std::string failure;
};

// A joined terminal's own credential on the primary's file, which is what a
// pull presents: the installation's shared token opens nothing once no
// terminal traded before credentials came. Empty when it cannot be issued.
inline std::string joined_terminal_credential(db::Connection& conn) {
  auto secret = sync::issue_terminal_credential(conn, "T2", "2027-01-01 09:00:00");
  return secret ? *secret : std::string{};
}

inline PullAnswer pull_full_history(std::uint16_t port, const std::string& token, bool keep_body) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  asio::io_context io;
  beast::tcp_stream stream(io);
  PullAnswer answer;
  beast::error_code ec;
  stream.socket().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
  const std::string today = db::business_date_at(std::chrono::system_clock::now(), 0);
  const std::string head = "GET /api/sync/pull?date=" + today +
                           "&mode=full HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
  if (!ec) asio::write(stream, asio::buffer(head), ec);
  beast::flat_buffer buffer;
  http::response_parser<http::buffer_body> parser;
  parser.body_limit(boost::none);
  if (!ec) http::read_header(stream, buffer, parser, ec);
  std::vector<char> piece(1 << 16);
  while (!ec && !parser.is_done()) {
    parser.get().body().data = piece.data();
    parser.get().body().size = piece.size();
    http::read(stream, buffer, parser, ec);
    if (ec == http::error::need_buffer) ec = {};
    const std::size_t got = piece.size() - parser.get().body().size;
    answer.bytes += got;
    if (keep_body) answer.body.append(piece.data(), got);
  }
  if (ec) {
    answer.failure = ec.message();
    return answer;
  }
  answer.status = parser.get().result_int();
  return answer;
}

}  // namespace tavolyn::bench
