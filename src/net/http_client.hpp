#pragma once
// The one way this program speaks HTTP to another machine: the primary
// asked by a joining terminal, and later the LAN full sync, the cloud
// service, the aggregators and the warehouse link.
//
// A request is one GET or POST to an "http://" or "https://" URL, answered
// whole (or handed over in chunks) within its own time-out, which counts from
// connecting until the last byte of the answer. Over https the peer's
// certificate chain and host name are always checked. Redirects are never
// followed: a 3xx answer comes back as it is, so a request can never be moved
// to another host (the caller sees a status outside 200-299).
//
// A request blocks its thread for up to its time-out: never send one while
// holding the database lock (commands/kit/run.hpp's run_staged gives a
// command a step without it).
//
// Errors are texts: "Invalid URL: " + url (no http or https URL), "Request
// timed out after N ms" (followed by " while reading the answer" when the
// status had arrived), "Answer larger than N bytes", "Request cancelled"
// (the request's `cancelled` said so), or the transport's own
// words ("Couldn't connect to server: ...", "SSL peer certificate or SSH
// remote key was not OK: ...").
//
// Thread safety: a client may be used from any number of threads at once;
// each request has its own connection.

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.hpp"

namespace tavolyn::net {

enum class Method { Get, Post };

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  Method method = Method::Get;
  std::string url{};
  Headers headers{};  // sent as given, after the client's own (Host, Content-Length)
  std::string body{};  // the POST body
  std::chrono::milliseconds timeout{30'000};
  // A longer answer fails the request; the LAN's database copies stay below.
  std::size_t max_body = std::size_t{1} << 30;
  // When set, the body of a 200-299 answer goes here chunk by chunk instead
  // of into HttpResponse::body; returning false ends the request ("Download
  // aborted"). Any other answer's body (a refusal's reason) still comes whole
  // in HttpResponse::body, so a download never writes an error page as data.
  std::function<bool(std::string_view chunk)> on_chunk{};
  // When set, asked about once a second while the request runs (and once
  // before it starts): true ends it with "Request cancelled", so that a
  // program that stops need not sit out a peer that does not answer.
  std::function<bool()> cancelled{};
};

struct HttpResponse {
  unsigned status = 0;
  std::string body{};
  Headers headers{};  // names in lower case, in the order received
  // The value of the first header `name` (lower case), or empty.
  std::string header(std::string_view name) const;
};

// "401 Unauthorized": the status and its standard reason phrase, or
// "<unknown status code>" after a code that has none.
std::string status_line(unsigned status);

// Which of the errors above a caller holds: the request's own time-out, or a
// connection that could not be set up (the host unknown or not answering).
bool is_timeout_error(std::string_view error);
bool is_connection_error(std::string_view error);

// True for "http://" + an authority whose host is exactly localhost or
// 127.0.0.1, with an optional all-digit port and no user-info: the one case
// where a secret may travel without TLS, since it never leaves the machine.
// The scheme and host are compared as given (callers lower-case first when
// their rule ignores case).
bool is_local_http(std::string_view url);

// A POST of `json` with the content type application/json.
HttpRequest post_json_request(std::string url, std::string json, std::chrono::milliseconds timeout);

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // The answer, whatever its status; an error only when none came.
  virtual Result<HttpResponse> send(const HttpRequest& request) const = 0;
};

// The real client (libcurl); one for the program.
const HttpClient& system_http_client();

// The loopback twin for tests: each request goes to `handler` on the calling
// thread, without a socket, and is kept for the test to look at.
class LoopbackHttpClient final : public HttpClient {
 public:
  using Handler = std::function<Result<HttpResponse>(const HttpRequest&)>;
  explicit LoopbackHttpClient(Handler handler) : handler_(std::move(handler)) {}

  Result<HttpResponse> send(const HttpRequest& request) const override;
  std::vector<HttpRequest> requests() const;

 private:
  Handler handler_;
  mutable std::mutex mutex_;
  mutable std::vector<HttpRequest> requests_;  // guarded by mutex_
};

}  // namespace tavolyn::net
