#pragma once
// Who may talk to the browser host. It listens on 127.0.0.1 only, but every
// local program and every web page the user opens can reach loopback, so each
// request must also carry the per-launch key (or the cookie that the key was
// exchanged for) and come from the host's own origin.
//
// The key is a secret: it appears in one log line only, the start-up address
// the user opens (see BrowserHost::open_address); nothing else logs it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tavolyn::shell {

inline constexpr std::string_view kHostKeyEnv = "TAVOLYN_HOST_KEY";
inline constexpr std::string_view kCookieName = "tavolyn_host";

class HostSecrets {
 public:
  // The key from TAVOLYN_HOST_KEY when set and not empty, else 32 random bytes
  // as hex. The cookie secret is always random.
  static Result<HostSecrets> from_environment();
  static Result<HostSecrets> with_key(std::string key);

  const std::string& key() const { return key_; }
  const std::string& cookie_secret() const { return cookie_secret_; }

  // Comparisons in constant time: both sides are hashed to 32 bytes first,
  // so neither the contents nor the length of the secret leak through timing.
  bool key_matches(std::string_view candidate) const;
  bool cookie_matches(std::string_view candidate) const;

 private:
  HostSecrets(std::string key, std::string cookie_secret);
  std::string key_;
  std::string cookie_secret_;
  std::array<std::uint8_t, 32> key_digest_{};
  std::array<std::uint8_t, 32> cookie_digest_{};
};

enum class Access {
  allowed,
  unauthorized,  // 401: no key, or a wrong one
  forbidden,     // 403: another origin, or a Host that is not ours
};

// The parts of a request that decide access.
struct RequestCredentials {
  std::string_view host;           // Host header
  std::string_view origin;         // Origin header, empty when absent
  std::string_view authorization;  // Authorization header
  std::string_view cookie;         // Cookie header
  std::optional<std::string_view> query_key;  // value of ?key= in the target
};

// Host must name the loopback address or localhost with our port (a page
// of another site that rebinds its name to 127.0.0.1 sends its own name);
// Origin, when present, must be our own. Then the key is needed: as
// "Authorization: Bearer <key>", as the host's cookie or as ?key=.
Access check_access(const RequestCredentials& request, const HostSecrets& secrets, std::uint16_t port);

// The value of the cookie `name` in a Cookie header, empty when absent.
std::string_view find_cookie(std::string_view header, std::string_view name);

// Splits a request target into its decoded path and the decoded value of the
// query parameter `key` (empty when absent). Fails on a malformed percent escape.
struct SplitTarget {
  std::string path;
  std::string query_key;
  bool has_query_key = false;
};
Result<SplitTarget> split_target(std::string_view target);

Result<std::string> percent_decode(std::string_view text, bool plus_is_space);

// Where the key exchange sends the browser on: the decoded request path as a
// path of this host, every character outside the URL path set
// percent-encoded (so neither a line break nor a backslash gets through), and
// "/" for anything that would leave the host: a target starting with "//"
// (another host) or not with "/" at all (a scheme, such as "http:").
std::string redirect_target(std::string_view decoded_path);

// Every byte but the unreserved characters (letters, digits, "-._~") and
// those in `also_plain` as "%XX".
std::string percent_encode(std::string_view text, std::string_view also_plain = {});

}  // namespace tavolyn::shell
