#pragma once
// The pieces every route of the local web server shares: the request and
// answer types, the plain-text, JSON and ApiError answers, and the readers of
// a request's declared parts (query string, JSON body) with their standard
// refusals. Nothing here does I/O; handlers build an answer and return it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/beast/http.hpp>

#include "json/json.hpp"

namespace tavolyn::web {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

inline constexpr const char* kTextPlain = "text/plain; charset=utf-8";
inline constexpr const char* kApplicationJson = "application/json";

Response text_reply(unsigned status, std::string body);
Response json_reply(unsigned status, std::string body);
template <class T>
Response json_record_reply(const T& record) {
  return json_reply(200, json::to_json(record));
}

// The JSON error reply of the session, permission and sign-in checks:
// {"error", "code"} then "retryAfter" and "remainingAttempts" when set.
struct ApiError {
  ApiError() = default;
  ApiError(unsigned s, std::string e, std::string c, std::optional<std::int64_t> retry = std::nullopt,
           std::optional<std::int64_t> remaining = std::nullopt)
      : status(s), error(std::move(e)), code(std::move(c)), retry_after(retry), remaining_attempts(remaining) {}
  unsigned status = 500;
  std::string error;
  std::string code;
  std::optional<std::int64_t> retry_after;
  std::optional<std::int64_t> remaining_attempts;
};
Response api_error_response(const ApiError& e);

// The path of a request target without its query string, as received.
std::string_view target_path(std::string_view target);
// The text after the first "?", or nothing.
std::string_view target_query(std::string_view target);

// Strict percent-decoding ("+" stays); nothing when an escape is malformed
// or the result is not UTF-8.
std::optional<std::string> percent_decode(std::string_view text);

// The keys a route reads from its query string. Keys it does not name are
// ignored; a named key given twice, or a required one missing, refuses the
// request with 400 "Failed to deserialize query string: " + the reason.
struct QueryKey {
  std::string_view name;
  bool required = false;
};
using QueryValues = std::map<std::string, std::string, std::less<>>;
std::variant<QueryValues, Response> read_query(const Request& req, std::initializer_list<QueryKey> keys);

// A JSON body read into `T`: 415 without a JSON content type, 400 for text
// that is not JSON, 422 for JSON of the wrong shape.
Response body_refusal(const json::BodyRejection& rejection);
template <class T>
std::variant<T, Response> read_json_body(const Request& req) {
  auto type = req[http::field::content_type];
  if (!json::is_json_content_type(std::string_view(type.data(), type.size()))) {
    return body_refusal(json::missing_json_content_type());
  }
  auto read = json::read_request_body<T>(req.body());
  if (!read) return body_refusal(read.error());
  return std::move(read).value();
}

// `res` in the coding `req` prefers (Brotli, else gzip), where its type is
// text (HTML, CSS, scripts, JSON, SVG) and its body of kCompressFromBytes to
// kCompressUpToBytes; every such answer says "Vary: Accept-Encoding", so that
// no cache hands one client another's coding. An answer that has a coding
// already, or whose encoder fails, goes as it is.
inline constexpr std::size_t kCompressFromBytes = 1024;
inline constexpr std::size_t kCompressUpToBytes = 32 * 1024 * 1024;
void compress_for(const Request& req, Response& res);

// The value of the first header named `name`, or nothing.
std::optional<std::string_view> first_header(const Request& req, std::string_view name);

// The IP address of the machine that sent `req`, as the server saw its
// connection: routes that count failures per source read it. The server
// writes it into a header of its own after dropping any copy the request
// brought, so a caller cannot claim another address; empty for a request
// that never came through the server (tests that call a route directly).
inline constexpr const char* kPeerAddressHeader = "x-tavolyn-peer-address";
void set_peer_address(Request& req, std::string_view address);
std::string peer_address(const Request& req);

}  // namespace tavolyn::web
