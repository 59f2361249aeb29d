#pragma once
// A time zone set for a test's life: the tests of local-time formatting pin
// the zone they read.

#include <cstdlib>
#include <ctime>
#include <string>

namespace tavolyn::testing {

// Sets TZ for the life of the object.
class ZoneFor {
 public:
  explicit ZoneFor(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneFor() {
    if (had_) ::setenv("TZ", old_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace tavolyn::testing
