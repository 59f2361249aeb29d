#pragma once
// A handheld for the captain socket's tests: a WebSocket over loopback that
// offers a subprotocol and reads what the server sends. Beast's client stream
// is compiled once, in handheld.cpp, rather than in the tests' own unit,
// which it made one of the heaviest of the sanitizer build.
//
// Like the stream beneath it, used from one thread at a time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/system/error_code.hpp>

namespace tavolyn::testing {

// A handheld: the socket, the subprotocol it offers, the one the server echoed.
class Handheld {
 public:
  Handheld(std::uint16_t port, const std::string& target, const std::string& protocol);
  ~Handheld();
  Handheld(const Handheld&) = delete;
  Handheld& operator=(const Handheld&) = delete;

  const boost::system::error_code& handshake_error() const { return ec_; }
  const std::string& echoed() const { return echoed_; }

  // The next text, "closed:<code>:<reason>" after a close frame, "dropped"
  // when the server let the socket go without one, "timeout".
  std::string next(std::chrono::seconds timeout = std::chrono::seconds(10));
  // A frame from the handheld, which counts as activity.
  void ping();

 private:
  struct Socket;
  std::unique_ptr<Socket> socket_;
  boost::system::error_code ec_;
  std::string echoed_;
};

}  // namespace tavolyn::testing
