// How a received stamp weighs: no later than this terminal's clock, a stamp
// without an offset read as its family's writers wrote it.

#include "sync/full_sync/received_stamps.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "testing/time_zone.hpp"

namespace tavolyn::sync::full_sync {
namespace {

using namespace std::chrono_literals;

// How a case writes its stamp: the local wall clock without an offset (a
// till's own whole-second stamp), UTC without one (the schema's), with the
// zone's offset, or a text of its own.
enum class Form { local_naive, utc_naive, offset, text };

struct BoundCase {
  const char* name;
  const char* zone;
  std::chrono::seconds from_now;
  Form form;
  const char* text;
  NaiveTimes naive;
  bool moved;
};

TEST(ReceivedStampBound, AStampWeighsNoLaterThanTheClockReadAsItsWritersWroteIt) {
  const BoundCase cases[] = {
      // Read as UTC, a till's stamp of a minute ago east of UTC would look
      // hours ahead and weigh as now, over an edit made here since.
      {"a till's stamp of a minute ago in India", "IST-5:30", -60s, Form::local_naive, "", NaiveTimes::local, false},
      // Read as UTC, one hours ahead west of UTC would still look past.
      {"a till's stamp four hours ahead in Honolulu", "HST10", 4h, Form::local_naive, "", NaiveTimes::local, true},
      {"the schema's stamp of a minute ago in India", "IST-5:30", -60s, Form::utc_naive, "", NaiveTimes::utc, false},
      {"the schema's stamp an hour ahead in Honolulu", "HST10", 1h, Form::utc_naive, "", NaiveTimes::utc, true},
      {"a second ago with an offset", "HST10", -1s, Form::offset, "", NaiveTimes::local, false},
      {"an hour ahead with an offset", "IST-5:30", 1h, Form::offset, "", NaiveTimes::local, true},
      {"far ahead in UTC", "IST-5:30", 0s, Form::text, "2099-01-01T00:00:00Z", NaiveTimes::local, true},
      {"long before without an offset", "HST10", 0s, Form::text, "1990-01-01 08:00:00", NaiveTimes::local, false},
      {"a text that names no time", "IST-5:30", 0s, Form::text, "zzzz", NaiveTimes::local, true},
      {"an empty text", "HST10", 0s, Form::text, "", NaiveTimes::utc, true},
  };
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    tavolyn::testing::ZoneFor zone(c.zone);
    const auto now = std::chrono::system_clock::now();
    const auto at = now + c.from_now;
    std::string stamp;
    switch (c.form) {
      case Form::local_naive: stamp = format_local(at); break;
      case Form::utc_naive: stamp = format_utc(at); break;
      case Form::offset: stamp = format_local_rfc3339(at); break;
      case Form::text: stamp = c.text; break;
    }
    const std::string sent = stamp;
    EXPECT_EQ(bound_received_stamp(stamp, now, c.naive), c.moved) << sent;
    EXPECT_EQ(stamp, c.moved ? format_local_rfc3339(now) : sent);
  }
}

TEST(ReceivedStampBound, AMissingStampStaysMissing) {
  std::optional<std::string> none;
  EXPECT_FALSE(bound_received_stamp(none, std::chrono::system_clock::now(), NaiveTimes::local));
  EXPECT_FALSE(none.has_value());
}

}  // namespace
}  // namespace tavolyn::sync::full_sync
