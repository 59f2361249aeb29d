#include "common/time.hpp"

#include <ctime>

namespace tavolyn {
namespace {

std::string format_tm(const std::tm& tm) {
  char buf[64];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return std::string(buf, n);
}

}  // namespace

std::string format_local(SystemTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&tt, &tm);
  return format_tm(tm);
}

std::string format_local_millis(SystemTime t) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%03d", static_cast<int>(ms));
  return format_local(std::chrono::time_point_cast<std::chrono::seconds>(t)) + tail;
}

std::string format_utc(SystemTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  return format_tm(tm);
}

}  // namespace tavolyn
