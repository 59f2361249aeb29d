/*
 * Checks sql_round_2 against SQLite's own ROUND(x, 2), run through one prepared statement on an
 * in-memory database. A generator builds about 1.9 million doubles, and the test passes each
 * through both and compares the results bit by bit. Mismatches are counted rather than stopping
 * the run, so a failure shows how widespread they are.
 */
#include "db/sql_round.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"

namespace tavolyn::db {
namespace {

// Unlike ==, this tells -0.0 from 0.0, so a lost sign on a rounded zero counts as a difference.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The values rounded: whole paise, halves of a paisa and a few doubles on
// either side of them, tax on shares of charges as the tax figures make
// them, and numbers of every size, each with both signs.
std::vector<double> values_to_round() {
  std::vector<double> out = {0.0, -0.0, 0.001, -0.001, 0.005, -0.005, 0.015, 2.675, 1.005, 1e11 + 0.125,
                             999999999999.995, 1e12, 1e12 + 0.005, 4503599627370496.0, 1e300};
  // The fixed seed makes the engine's sequence repeat from run to run.
  std::mt19937_64 random(20261230);
  for (std::int64_t mills = 0; mills < 200'000; mills += 1) {
    double x = static_cast<double>(mills) / 1000.0;
    out.push_back(x);
    out.push_back(std::nextafter(x, 0.0));
    out.push_back(std::nextafter(x, 1e9));
  }
  std::uniform_int_distribution<std::int64_t> paise(1, 5'000'000);
  const double rates[] = {5, 12, 18, 28, 0.25, 3};
  for (int i = 0; i < 100'000; ++i) {
    const double total = static_cast<double>(paise(random)) / 100.0;
    const double rate = rates[i % 6];
    const double taxable = total / (1 + rate / 100.0);
    // With total 118 and rate 18, taxable is 100, share about 111.44 and tax about 20.06 before
    // rounding.
    const double share = taxable + taxable / (total * 3) * 40.5;
    const double tax = share * rate / 100.0;
    out.push_back(tax);
    out.push_back(tax / 2.0);
    out.push_back(static_cast<double>(paise(random)) / 100.0 / 2.0);
  }
  std::uniform_real_distribution<double> exponent(-4, 16);
  for (int i = 0; i < 50'000; ++i) out.push_back(std::pow(10.0, exponent(random)));
  // The size is taken before the loop because each push_back grows the vector.
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) out.push_back(-out[i]);
  return out;
}

TEST(SqlRound, GivesWhatSqliteRoundGivesToTheBit) {
  auto conn = Connection::open(":memory:");
  ASSERT_TRUE(conn.ok());
  auto round = conn->prepare("SELECT ROUND(?1, 2)");
  ASSERT_TRUE(round.ok());
  std::size_t differing = 0;
  std::ostringstream first;
  // Seventeen significant digits are enough to tell any two doubles apart.
  first.precision(17);
  for (const double x : values_to_round()) {
    sqlite3_bind_double(round->raw(), 1, x);
    ASSERT_EQ(sqlite3_step(round->raw()), SQLITE_ROW);
    const double by_sqlite = sqlite3_column_double(round->raw(), 0);
    // A stepped statement must be reset before it accepts a new binding, and the column is read
    // before that.
    sqlite3_reset(round->raw());
    const double ours = sql_round_2(x);
    // The increment runs only on a mismatch: all are counted, the first five printed.
    if (!same_bits(ours, by_sqlite) && differing++ < 5) {
      first << x << ": " << ours << " against " << by_sqlite << "\n";
    }
  }
  EXPECT_EQ(differing, 0U) << first.str();
}

}  // namespace
}  // namespace tavolyn::db
