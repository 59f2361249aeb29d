#pragma once
// A private X server for tests that open windows: Xvfb on a free display
// number with one screen of the given size ("WIDTHxHEIGHTxDEPTH"), DISPLAY
// pointing at it for as long as the object lives.

#include <sys/types.h>

#include <string>

namespace tavolyn::testing {

class Xvfb {
 public:
  explicit Xvfb(const std::string& screen = "1440x900x24");
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace tavolyn::testing
