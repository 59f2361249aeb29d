// Writes a year of a busy restaurant into a terminal's pos.db, as the
// benchmarks seed it (bench/year_of_orders.hpp): 100,375 orders before today
// with their lines and tax rows, and the kitchen's served ticket of each.
// The browser tests measure the kitchen display of a primary on it. The file
// is opened as the program opens it (its migrations run first); the program
// must not be running on it.
//
//   write_year_database <path to pos.db>

#include <iostream>

#include "db/init.hpp"
#include "db/statistics.hpp"
#include "year_of_orders.hpp"

int main(int argc, char** argv) {
  using namespace tavolyn;
  if (argc != 2) {
    std::cerr << "usage: write_year_database <path to pos.db>\n";
    return 2;
  }
  auto opened = db::init_database(argv[1]);
  if (!opened) {
    std::cerr << "opening " << argv[1] << ": " << opened.error().text() << "\n";
    return 1;
  }
  auto conn = (*opened)->lock();
  if (!conn) {
    std::cerr << "locking: " << conn.error() << "\n";
    return 1;
  }
  for (auto seed : {commands::seed_year_of_orders, commands::seed_year_of_kots}) {
    if (auto r = seed(**conn); !r) {
      std::cerr << "seeding: " << r.error().text() << "\n";
      return 1;
    }
  }
  // Only what the program gathers itself, so that its plans are a restaurant's.
  if (auto r = db::gather_needed_statistics(**conn); !r) {
    std::cerr << "statistics: " << r.error().text() << "\n";
    return 1;
  }
  return 0;
}
