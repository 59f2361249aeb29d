#include "commands/sync/date_time.hpp"

#include "sync/messages/utc_time.hpp"

namespace tavolyn::commands {

Result<UtcDateTime> parse_rfc3339(std::string_view text) {
  auto t = TRY(sync::parse_utc_time(text, sync::UtcReading::Strict));
  return UtcDateTime{std::chrono::floor<std::chrono::microseconds>(t.instant)};
}

std::string format_rfc3339(const UtcDateTime& t) { return sync::format_utc_time(sync::UtcTime{t.instant}); }

}  // namespace tavolyn::commands
