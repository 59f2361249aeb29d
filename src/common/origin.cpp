#include "common/origin.hpp"

#include <array>
#include <optional>

namespace tavolyn {
namespace {

bool readable(std::string_view value) {
  for (unsigned char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

std::string_view strip_scheme(std::string_view value) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (value.starts_with(scheme)) return value.substr(scheme.size());
  }
  return value;
}

// Strict dotted-decimal: four numbers of 0 to 255, no leading zeros, nothing else.
std::optional<std::array<int, 4>> parse_ipv4(std::string_view host) {
  std::array<int, 4> parts{};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (pos >= host.size() || host[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::size_t start = pos;
    int value = 0;
    while (pos < host.size() && host[pos] >= '0' && host[pos] <= '9' && pos - start < 3) {
      value = value * 10 + (host[pos] - '0');
      ++pos;
    }
    std::size_t digits = pos - start;
    if (digits == 0 || value > 255 || (digits > 1 && host[start] == '0')) return std::nullopt;
    parts[i] = value;
  }
  if (pos != host.size()) return std::nullopt;
  return parts;
}

bool is_local_ipv4(const std::array<int, 4>& a) {
  return a[0] == 10 || (a[0] == 172 && a[1] >= 16 && a[1] <= 31) || (a[0] == 192 && a[1] == 168) || a[0] == 127;
}

}  // namespace

bool is_local_origin(std::string_view origin) {
  if (!readable(origin)) return false;
  std::string_view rest = strip_scheme(origin);
  std::string_view host = rest.substr(0, rest.find(':'));
  if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
  // Every IPv6 literal contains a colon, so the cut above leaves no IPv6 host
  // to parse: "http://[::1]:5173" has the host "[" and is refused.
  auto ipv4 = parse_ipv4(host);
  return ipv4 && is_local_ipv4(*ipv4);
}

}  // namespace tavolyn
