#pragma once
// The print relay: a small TCP server through which other terminals print on
// this terminal's local bill printer (a CUPS queue). Every connection
// delivers one raw ESC/POS document, which the relay prints unchanged as one
// raw job; nothing is ever written back. A client reaches it as it reaches a
// network printer: connect, write, close. Log target
// "tavolyn_lib::printing::relay".
//
// Wire rules, per connection:
//   peer      loopback or a private IPv4 range (10/8, 172.16/12, 192.168/16);
//             any other peer is closed unread and logged
//   document  the bytes until the client closes its side, or until a read
//             waits 30 s (every read gets a fresh 30 s); at most 2,097,152
//             bytes (one 8 KiB chunk more is held before the cap is seen)
//   failures  "Read timeout with no data received", "Empty print job
//             received", "Read error: <cause>", "Print job exceeds maximum
//             size (2097152 bytes)", "USB print error: <the driver's display
//             text>"; each is kept as the relay's last error and logged
//
// Jobs of all connections print one at a time, in the order in which their
// reading ended; reading happens outside every lock, so a slow client delays
// only its own job.
//
// Threads: a RelayRuntime runs the listeners and the connections on one
// network thread of its own and the prints on one print thread. Servers and
// the slot may be called from any other thread; stop() and start() wait for
// the network thread and must not be called on it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/ip/address.hpp>

#include "common/result.hpp"
#include "json/record.hpp"
#include "printing/driver.hpp"

namespace tavolyn::printing {

inline constexpr std::size_t kRelayMaxJobBytes = 2'097'152;
inline constexpr std::uint16_t kDefaultRelayPort = 9100;

struct RelayStats {
  std::optional<std::string> last_error;  // the latest failed job's text; a success does not clear it
  std::uint64_t total_jobs = 0;           // jobs printed
  std::uint32_t active_connections = 0;   // accepted and not yet finished
};

// The relay's state as `get_print_relay_status` reports it.
struct PrintRelayStatus {
  bool running = false;
  std::uint16_t port = kDefaultRelayPort;
  std::uint32_t active_connections = 0;
  std::uint64_t total_jobs = 0;
  std::optional<std::string> last_error;
};
template <class = void>
constexpr auto json_record(std::type_identity<PrintRelayStatus>) {
  using namespace tavolyn::json;
  return record<PrintRelayStatus>("PrintRelayStatus",
      field("running", &PrintRelayStatus::running),
      field("port", &PrintRelayStatus::port),
      field("activeConnections", &PrintRelayStatus::active_connections),
      field("totalJobs", &PrintRelayStatus::total_jobs),
      field("lastError", &PrintRelayStatus::last_error));
}

// Loopback (127.0.0.0/8, ::1) or a private IPv4 network, also when written
// as an IPv4-mapped IPv6 address.
bool is_relay_peer_allowed(const boost::asio::ip::address& peer);

struct RelayOptions {
  std::chrono::milliseconds read_timeout{30'000};
  // Prints one job on the named queue; print_raw_to_spooler in the program.
  std::function<PrintStatus(std::string_view printer, std::span<const std::uint8_t> job)> print =
      print_raw_to_spooler;
  std::function<bool(const boost::asio::ip::address&)> peer_allowed = is_relay_peer_allowed;
};

// The threads that relays run on. Destroying it drops what is still queued
// (connections still reading, jobs not yet printing) after the print that is
// running ends; stop the servers first.
class RelayRuntime {
 public:
  explicit RelayRuntime(RelayOptions options = {});
  ~RelayRuntime();
  RelayRuntime(const RelayRuntime&) = delete;
  RelayRuntime& operator=(const RelayRuntime&) = delete;

  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// One relay for one printer and port. Created stopped, with empty
// statistics, which it keeps across a stop and a later start.
class PrintRelayServer {
 public:
  PrintRelayServer(RelayRuntime& runtime, std::uint16_t port, std::string printer);
  // Stops it (as stop()).
  ~PrintRelayServer();
  PrintRelayServer(const PrintRelayServer&) = delete;
  PrintRelayServer& operator=(const PrintRelayServer&) = delete;

  // Binds 0.0.0.0:<port> and starts accepting. Fails with "Print relay
  // server is already running", or "Failed to bind to 0.0.0.0:<port>: <cause>"
  // (then nothing changed).
  Status start();
  // Clears the running flag and closes the listener; returns once the accept
  // loop has ended and the port is free. Connections already accepted finish
  // their jobs. Does nothing on a stopped relay.
  void stop();

  bool running() const;
  std::uint16_t port() const { return port_; }
  const std::string& printer() const { return printer_; }
  RelayStats stats() const;

  struct State;

 private:
  RelayRuntime& runtime_;
  std::uint16_t port_;
  std::string printer_;
  std::shared_ptr<State> state_;
};

// The managed relay slot that the relay commands and the launch-time start
// share: at most one relay, kept for the program's life.
class PrintRelay {
 public:
  virtual ~PrintRelay() = default;
  // Stops the relay kept and waits until its listener is closed, then starts
  // a new one (fresh statistics) and keeps it when its start succeeded;
  // otherwise returns the start's error with the slot empty.
  virtual Status start(std::uint16_t port, std::string printer) = 0;
  // Stops the relay kept (waiting for its listener) and empties the slot.
  virtual void stop() = 0;
  // With an empty slot: not running, port 9100, no jobs, no error.
  virtual PrintRelayStatus status() const = 0;
};

class RelaySlot final : public PrintRelay {
 public:
  explicit RelaySlot(RelayOptions options = {});
  ~RelaySlot() override;

  // Starts and stops run one at a time, so no relay can be left running
  // outside the slot and a new bind never races the old listener.
  Status start(std::uint16_t port, std::string printer) override;
  void stop() override;
  PrintRelayStatus status() const override;

 private:
  RelayOptions options_;
  std::mutex change_mutex_;                  // held through a whole start or stop
  std::unique_ptr<RelayRuntime> runtime_;    // made by the first start; guarded by change_mutex_
  mutable std::shared_mutex slot_mutex_;
  std::shared_ptr<PrintRelayServer> server_;  // guarded by slot_mutex_ (written under change_mutex_ too)
};

}  // namespace tavolyn::printing
