#pragma once
// Waits for what a test asserts instead of for a fixed time: a loaded
// machine (a parallel build, the sanitizer run beside it) can take seconds
// over what takes milliseconds on a quiet one.

#include <chrono>
#include <functional>
#include <thread>

namespace tavolyn::testing {

// How long a test waits for what a quiet machine does at once (a reply, a
// connection, a thread taking a lock). A wait that holds ends as soon as it
// holds, so only a failing test pays the whole of it; a tight bound would
// fail a sound test whenever the machine is busy.
inline constexpr std::chrono::seconds kPatience{120};

// True once `ready` holds, checked every 10 ms for at most `timeout`.
inline bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds timeout = kPatience) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

}  // namespace tavolyn::testing
