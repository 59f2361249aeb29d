#pragma once
// SQL fragments for the time between two stored times, each read as the
// instant it names (local time with its offset, UTC with "Z", or the
// database's UTC form), never compared as text. Rounded to the millisecond:
// a difference of Julian days leaves 15 minutes at 14.99999999, which a
// cast would cut to 14.

#define TAVOLYN_SQL_SECONDS_BETWEEN(later, earlier) \
  "ROUND((julianday(" later ") - julianday(" earlier ")) * 86400, 3)"

#define TAVOLYN_SQL_MINUTES_BETWEEN(later, earlier) "(" TAVOLYN_SQL_SECONDS_BETWEEN(later, earlier) " / 60.0)"
