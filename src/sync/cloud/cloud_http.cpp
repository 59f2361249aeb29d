/*
 * Holds the HTTP side of the cloud service: shared helpers for addresses, error texts and
 * statuses, a health check, and the registration of a terminal. Both calls follow one path: send,
 * sort a transport failure into a SendFailure and word it, then judge the status. Registering goes
 * on to read the API key from the reply and save it with the address, and only that save changes
 * local state.
 */
#include "sync/cloud/cloud_http.hpp"

#include <boost/beast/http/status.hpp>

#include "common/utf8.hpp"
#include "json/json.hpp"

namespace tavolyn::sync::cloud {
namespace {

constexpr std::string_view kDash = " \u2014 ";

std::string bearer(const CloudConfig& config) { return "Bearer " + config.api_key; }

}  // namespace

// Drops every trailing slash of base and adds none, so path must begin with one: "host//" and
// "/health" give "host/health".
std::string cloud_endpoint(std::string_view base, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + std::string(path);
}

// The client's texts (net/http_client.hpp): its own for a time-out, the
// transport's for a connection that could not be set up.
SendFailure classify_send_failure(std::string_view client_error) {
  // The time-out is tested first, so a text that fits both tests counts as timed out.
  if (net::is_timeout_error(client_error)) return SendFailure::timed_out;
  // A failed TLS handshake counts as no connection; only the start of the text is compared, so
  // details after it do not matter.
  if (net::is_connection_error(client_error) || client_error.starts_with("SSL connect error")) {
    return SendFailure::no_connection;
  }
  return SendFailure::other;
}

std::string status_with_reason(unsigned status) {
  namespace http = boost::beast::http;
  const http::status known = http::int_to_status(status);
  // Boost.Beast maps a code it does not list to unknown, so 404 gives "404 Not Found" and 599
  // gives "599 <unknown status code>".
  std::string reason = known == http::status::unknown ? std::string("<unknown status code>")
                                                      : std::string(http::obsolete_reason(known));
  return std::to_string(status) + " " + reason;
}

Status check_cloud_health(const net::HttpClient& client, const CloudConfig& config) {
  net::HttpRequest request;
  request.method = net::Method::Get;
  request.url = cloud_endpoint(config.api_url, "/health");
  request.headers.emplace_back("Authorization", bearer(config));
  request.timeout = kHealthTimeout;
  auto answer = client.send(request);
  if (!answer) {
    switch (classify_send_failure(answer.error())) {
      case SendFailure::timed_out: return err("Connection timed out");
      case SendFailure::no_connection: return err("Could not connect to server");
      case SendFailure::other: return err("Connection failed: " + answer.error());
    }
  }
  switch (answer->status) {
    // Just these two count as healthy; another success code such as 202 falls to the default and
    // is reported as an error.
    case 200:
    case 204: return {};
    case 401: return err("Authentication failed \u2014 invalid API key");
    case 403: return err("Access denied \u2014 check API key permissions");
    default: return err("Server returned " + std::to_string(answer->status) + std::string(kDash) + answer->body);
  }
}

CloudLinkResult link_terminal_to_cloud(db::Database& database, const crypto::KeyCustody* keys,
                                       const net::HttpClient& client, std::string_view org_link_code,
                                       std::string_view api_url) {
  // Trimmed first, so input of blanks alone is refused as empty, and the same trimmed address is
  // validated, called and saved.
  const std::string code(trim_white_space(org_link_code));
  const std::string url(trim_white_space(api_url));
  if (code.empty() || url.empty()) return CloudLinkResult::failure("Org link code and API URL are required");
  if (auto valid = validate_cloud_url(url); !valid) return CloudLinkResult::failure(valid.error());

  json::Object body;
  body.push_back({"orgLinkCode", json::Value(code)});
  auto answer = client.send(net::post_json_request(cloud_endpoint(url, "/api/terminals/register"),
                                                   json::to_string(json::Value(std::move(body))), kRegisterTimeout));
  if (!answer) {
    switch (classify_send_failure(answer.error())) {
      case SendFailure::timed_out: return CloudLinkResult::failure("Connection timed out");
      case SendFailure::no_connection: return CloudLinkResult::failure("Could not connect to server");
      case SendFailure::other: return CloudLinkResult::failure("Request failed: " + answer.error());
    }
  }
  switch (answer->status) {
    case 200:
    case 201: break;
    case 401: return CloudLinkResult::failure("Invalid org link code");
    case 429: return CloudLinkResult::failure("Too many attempts. Please try again later.");
    default:
      return CloudLinkResult::failure("Server returned " + std::to_string(answer->status) + std::string(kDash) +
                                      answer->body);
  }
  auto registered = json::from_json<RegisterTerminalResponse>(answer->body);
  if (!registered) return CloudLinkResult::failure("Failed to parse response: " + registered.error());
  // Comes last, so a refused or unreadable answer leaves the stored config untouched. When the
  // save itself fails, the cloud has already accepted the registration though the result here is a
  // failure.
  if (auto saved = save_cloud_config(database, keys, url, registered->api_key); !saved) {
    return CloudLinkResult::failure("Failed to save cloud config: " + saved.error());
  }
  return CloudLinkResult{true,
                         "Linked to " + registered->organization_name + std::string(kDash) + registered->outlet_name,
                         registered->organization_name, registered->outlet_name};
}

}  // namespace tavolyn::sync::cloud
