#pragma once
// Waits for what a test asserts instead of for a fixed time: a loaded
// machine (a parallel build, the sanitizer run beside it) can take seconds
// over what takes milliseconds on a quiet one.

#include <chrono>
#include <functional>
#include <thread>

namespace tavolyn::testing {

// True once `ready` holds, checked every 10 ms for at most `timeout`.
inline bool eventually(const std::function<bool()>& ready,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

}  // namespace tavolyn::testing
