/*
 * Sends HTTP requests through libcurl, and offers an in-memory twin that hands each request to a
 * handler function instead. One Exchange lives on the stack of a send and is shared with its curl
 * callbacks, which collect headers and body and set a flag before they stop a transfer. After the
 * transfer, send reads those flags ahead of curl's result code, because curl reports such a stop
 * only as a generic write or callback error. The small predicates further down match the error
 * texts by their beginnings, so the wording built here is part of the contract.
 */
#include "net/http_client.hpp"

#include <curl/curl.h>

#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tavolyn::net {
namespace {

// Taking each character as unsigned keeps std::tolower defined for bytes above 127.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

bool is_web_url(std::string_view url) {
  std::string head = lower(url.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

// libcurl's process-wide set-up, once, before the first handle.
void init_curl_once() {
  static std::once_flag once;
  // A second thread that arrives during the set-up waits here until it is done.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

constexpr const char* kCancelled = "Request cancelled";

// What one transfer's callbacks share with send. Curl holds its address, so it must stay in place
// until curl_easy_perform returns.
struct Exchange {
  const HttpRequest* request = nullptr;
  CURL* curl = nullptr;
  HttpResponse response;
  std::size_t received = 0;
  bool too_large = false;
  bool aborted = false;
  bool cancelled = false;
};

// Whether the answer whose body arrives is a success, whose body the request streams.
bool streams_answer(const Exchange& ex) {
  long status = 0;
  curl_easy_getinfo(ex.curl, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status <= 299;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  ex.received += n;
  // Checked before the chunk is passed on, so no byte beyond the limit is stored or streamed. With
  // max_body 10, chunks of 6 and 4 bytes pass; one more byte ends the transfer.
  if (ex.received > ex.request->max_body) {
    ex.too_large = true;
    return 0;  // ends the transfer
  }
  if (ex.request->on_chunk && streams_answer(ex)) {
    if (!ex.request->on_chunk(std::string_view(data, n))) {
      ex.aborted = true;
      return 0;
    }
  } else {
    ex.response.body.append(data, n);
  }
  // Curl takes a smaller count than it offered as a failed write, so the full n must come back.
  return n;
}

// Installed only when request.cancelled is set, so the call needs no check of its own.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& ex = *static_cast<Exchange*>(user);
  ex.cancelled = ex.request->cancelled();
  return ex.cancelled ? 1 : 0;  // non-zero ends the transfer
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  std::string_view line(data, n);
  // A new status line (after a 100 Continue) starts the headers afresh.
  if (line.starts_with("HTTP/")) {
    // Left in place, the interim headers would come first, and HttpResponse::header returns the
    // first match.
    ex.response.headers.clear();
    return n;
  }
  auto colon = line.find(':');
  // The blank line that closes the headers has no colon and leaves here; returning n keeps the
  // transfer going.
  if (colon == std::string_view::npos) return n;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) {
      s.remove_suffix(1);
    }
    return s;
  };
  ex.response.headers.emplace_back(lower(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return n;
}

// Holds no state: each send makes and frees its own handle, so one instance can serve several
// threads.
class CurlHttpClient final : public HttpClient {
 public:
  Result<HttpResponse> send(const HttpRequest& request) const override {
    if (!is_web_url(request.url)) return err("Invalid URL: " + request.url);
    if (request.cancelled && request.cancelled()) return err(kCancelled);
    init_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return err("Failed to create HTTP client");
    CURL* curl = handle.get();

    Exchange ex;
    ex.request = &request;
    ex.curl = curl;
    // Starts empty, so that after a failure a first character other than null means curl wrote a
    // detail.
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Holds curl to the two schemes that is_web_url lets through.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never follow: a redirect could hand the request, its token included,
    // to another host.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Worker threads: no signals for the resolver's time-out.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (request.cancelled) {
      // Curl leaves the progress callback uncalled unless NOPROGRESS is switched off.
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &ex);
    }

    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    // Set when the caller names an Expect header itself. Otherwise a bare "Expect:" line is added,
    // which makes curl leave out its own.
    bool has_expect = false;
    for (const auto& [name, value] : request.headers) {
      has_expect = has_expect || lower(name) == "expect";
      std::string line = name + ": " + value;
      // curl_slist_append copies the text, so `line` may end with the loop. It returns the head of
      // the list, which the pointer takes back.
      headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    // A POST waits for no "100 Continue" the LAN's small servers never send.
    if (!has_expect) headers.reset(curl_slist_append(headers.release(), "Expect:"));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    if (request.method == Method::Post) {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      // Curl keeps this pointer and makes no copy, so the request must outlive the transfer. The
      // explicit size lets the body contain null bytes.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    CURLcode code = curl_easy_perform(curl);
    if (ex.too_large) return err("Answer larger than " + std::to_string(request.max_body) + " bytes");
    if (ex.aborted) return err("Download aborted");
    if (ex.cancelled) return err(kCancelled);
    if (code == CURLE_OPERATION_TIMEDOUT) {
      // An answer whose status came but whose body did not is cut short,
      // which callers that read the body report apart from a silent peer.
      long answered = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answered);
      return err("Request timed out after " + std::to_string(request.timeout.count()) + " ms" +
                 (answered > 0 ? " while reading the answer" : ""));
    }
    if (code != CURLE_OK) {
      // The general text must stay in front: is_connection_error looks only at the beginning.
      std::string text = curl_easy_strerror(code);
      if (error_text[0] != '\0') text += std::string(": ") + error_text;
      return err(std::move(text));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    ex.response.status = static_cast<unsigned>(status);
    return std::move(ex.response);
  }
};

}  // namespace

// Also true for the longer text that ends in "while reading the answer", as only the start is
// compared.
bool is_timeout_error(std::string_view error) { return error.starts_with("Request timed out"); }

bool is_connection_error(std::string_view error) {
  return error.starts_with("Couldn't connect") || error.starts_with("Couldn't resolve");
}

// The comparison is exact, against the names on_header lowered. A missing header and an empty one
// look the same to the caller.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return {};
}

std::string status_line(unsigned status) {
  namespace http = boost::beast::http;
  // A code that Beast does not know, such as 299, maps to status::unknown.
  auto known = http::int_to_status(status);
  std::string phrase = known == http::status::unknown ? "<unknown status code>"
                                                       : std::string(http::obsolete_reason(known));
  return std::to_string(status) + " " + phrase;
}

bool is_local_http(std::string_view url) {
  constexpr std::string_view kScheme = "http://";
  if (!url.starts_with(kScheme)) return false;
  std::string_view rest = url.substr(kScheme.size());
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host = authority;
  if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    // "localhost:" is refused. So is "[::1]", which splits at its first colon and leaves ":1]" as
    // the port.
    if (port.empty()) return false;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
    }
  }
  return host == "localhost" || host == "127.0.0.1";
}

HttpRequest post_json_request(std::string url, std::string json, std::chrono::milliseconds timeout) {
  HttpRequest r;
  r.method = Method::Post;
  r.url = std::move(url);
  r.headers.emplace_back("Content-Type", "application/json");
  r.body = std::move(json);
  r.timeout = timeout;
  return r;
}

const HttpClient& system_http_client() {
  // Built on the first call; the language makes that first call thread-safe.
  static const CurlHttpClient client;
  return client;
}

Result<HttpResponse> LoopbackHttpClient::send(const HttpRequest& request) const {
  {
    // Recorded before the URL check, so a refused request shows in requests() too. The lock ends
    // before the handler runs, so a handler may call back into this client.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  if (!is_web_url(request.url)) return err("Invalid URL: " + request.url);
  auto answer = handler_(request);
  if (answer.ok() && request.on_chunk && answer->status >= 200 && answer->status <= 299) {
    if (!request.on_chunk(answer->body)) return err("Download aborted");
    // Cleared after the hand-over, as the curl client leaves a streamed answer's body empty too.
    answer->body.clear();
  }
  return answer;
}

std::vector<HttpRequest> LoopbackHttpClient::requests() const {
  std::lock_guard lock(mutex_);
  // A copy made under the lock, so the caller can read it while other threads send.
  return requests_;
}

}  // namespace tavolyn::net
