#pragma once
// The two time forms of the kitchen display routes: the UTC text of the
// session and attempt columns, and the reading of any RFC 3339 instant.

#include <optional>
#include <string>
#include <string_view>

#include "common/time.hpp"

namespace tavolyn::web {

// UTC, RFC 3339, "+00:00", the fraction of a second in 3, 6 or 9 digits or none.
std::string kds_time_text(SystemTime t);

// "YYYY-MM-DD" then "T", "t" or a blank, "HH:MM:SS", an optional fraction,
// and an offset ("Z", "z" or "+HH:MM"/"-HH:MM"); nothing for any other text,
// one without an offset included.
std::optional<SystemTime> parse_rfc3339(std::string_view text);

}  // namespace tavolyn::web
