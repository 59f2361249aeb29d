/*
 * Decides whether a request to the browser host may pass, and holds the URL and cookie parsing
 * this needs. A request must first name this host on its own port, then present either the key (as
 * a bearer token or in the query) or the session cookie. HostSecrets keeps both secrets with their
 * digests, and check_access asks it for each match.
 */
#include "shell/browser_host/access.hpp"

#include <cstdlib>
#include <string>

#include <openssl/crypto.h>
#include <openssl/sha.h>

#include "common/random.hpp"
#include "net/url.hpp"

namespace tavolyn::shell {
namespace {

std::array<std::uint8_t, 32> digest(std::string_view text) {
  std::array<std::uint8_t, 32> out{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
  return out;
}

// Both sides are 32-byte digests, so the comparison takes the same time wherever they differ and
// whatever length the candidate had.
bool same_digest(const std::array<std::uint8_t, 32>& a, const std::array<std::uint8_t, 32>& b) {
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The port is part of the match: for port 8080, "LocalHost:8080" passes, while "localhost" alone
// or an empty Host does not.
bool is_our_host(std::string_view host, std::uint16_t port) {
  std::string p = std::to_string(port);
  return equals_ignoring_case(host, "127.0.0.1:" + p) || equals_ignoring_case(host, "localhost:" + p);
}

bool is_our_origin(std::string_view origin, std::uint16_t port) {
  std::string p = std::to_string(port);
  return equals_ignoring_case(origin, "http://127.0.0.1:" + p) ||
         equals_ignoring_case(origin, "http://localhost:" + p);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The digests are taken from the members because the parameters have been moved from by then. This
// needs key_ and cookie_secret_ declared before the digests in the class.
HostSecrets::HostSecrets(std::string key, std::string cookie_secret)
    : key_(std::move(key)),
      cookie_secret_(std::move(cookie_secret)),
      key_digest_(digest(key_)),
      cookie_digest_(digest(cookie_secret_)) {}

// An empty key is replaced by a random one, so an unset and an empty environment variable act
// alike. The cookie secret is new at each call, so cookies from an earlier run stop matching.
Result<HostSecrets> HostSecrets::with_key(std::string key) {
  if (key.empty()) key = TRY(random_hex_token(32));
  std::string cookie = TRY(random_hex_token(32));
  return HostSecrets(std::move(key), std::move(cookie));
}

Result<HostSecrets> HostSecrets::from_environment() {
  const char* env = std::getenv(std::string(kHostKeyEnv).c_str());
  return with_key(env ? std::string(env) : std::string());
}

bool HostSecrets::key_matches(std::string_view candidate) const {
  return same_digest(digest(candidate), key_digest_);
}

bool HostSecrets::cookie_matches(std::string_view candidate) const {
  return same_digest(digest(candidate), cookie_digest_);
}

// The first cookie of that name wins. A missing cookie and one with an empty value both come back
// empty.
std::string_view find_cookie(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    std::size_t semi = header.find(';');
    std::string_view pair = trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) return trim(pair.substr(eq + 1));
  }
  return {};
}

Access check_access(const RequestCredentials& request, const HostSecrets& secrets, std::uint16_t port) {
  if (!is_our_host(request.host, port)) return Access::forbidden;
  // An absent Origin passes, since browsers leave it out of plain navigations; the text "null" is
  // refused like a foreign origin.
  if (!request.origin.empty() && !is_our_origin(request.origin, port)) return Access::forbidden;

  constexpr std::string_view kBearer = "Bearer ";
  // The first credential present decides: a wrong bearer token is refused even when the query key
  // or cookie would match. Other authorization schemes fall through to the next check.
  if (request.authorization.size() > kBearer.size() &&
      equals_ignoring_case(request.authorization.substr(0, kBearer.size()), kBearer)) {
    return secrets.key_matches(trim(request.authorization.substr(kBearer.size()))) ? Access::allowed
                                                                                   : Access::unauthorized;
  }
  if (request.query_key) {
    return secrets.key_matches(*request.query_key) ? Access::allowed : Access::unauthorized;
  }
  std::string_view cookie = find_cookie(request.cookie, kCookieName);
  if (!cookie.empty() && secrets.cookie_matches(cookie)) return Access::allowed;
  return Access::unauthorized;
}

Result<std::string> percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two digits must follow: "%41" gives 4 * 16 + 1 = 65, "A", while "%4" at the end is an
      // error.
      if (i + 2 >= text.size()) return err("Malformed percent escape");
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return err("Malformed percent escape");
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

Result<SplitTarget> split_target(std::string_view target) {
  SplitTarget out;
  std::size_t q = target.find('?');
  // The target is split before decoding, so escaped separators stay data: "/a%3Fb?key=x%26y" gives
  // the path "/a?b" and the key "x&y".
  out.path = TRY(percent_decode(target.substr(0, q), false));
  if (q == std::string_view::npos) return out;
  std::string_view query = target.substr(q + 1);
  while (!query.empty()) {
    std::size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    std::size_t eq = pair.find('=');
    // A bare "key" counts as present but empty, and of several keys the last is kept. Other
    // parameters are skipped undecoded, so a bad escape in them is no error.
    if (pair.substr(0, eq) == "key") {
      out.query_key = TRY(percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true));
      out.has_query_key = true;
    }
  }
  return out;
}

std::string redirect_target(std::string_view decoded_path) {
  // Only what starts with one "/" is a path; anything else names a host or a scheme.
  if (!decoded_path.starts_with('/') || decoded_path.starts_with("//")) return "/";
  // RFC 3986 pchar and "/": unreserved, sub-delims, ':' and '@'.
  return percent_encode(decoded_path, "!$&'()*+,;=:@/");
}

std::string percent_encode(std::string_view text, std::string_view also_plain) {
  return net::percent_encode(text, also_plain);
}

}  // namespace tavolyn::shell
