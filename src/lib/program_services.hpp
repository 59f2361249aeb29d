#pragma once
// The objects behind the commands' Services that live as long as one run of
// the program: the live outbox over the event bus and the key custody's
// audit key. Built by each host once the start-up has run; must outlive the
// command runtime that uses its Services.
//
// The print relay slot is made by the host before the start-up runs (the
// launch-time relay start fills it, plug_relay_start below) and outlives
// this object; going away, it stops the relay.

#include <filesystem>

#include "commands/kit/attempt_limiter.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kit/services.hpp"
#include "crypto/keys.hpp"
#include "lib/startup.hpp"
#include "printing/relay.hpp"

namespace tavolyn::app {

class ProgramServices {
 public:
  // `sync` (this run's sync manager slot) and `relay` may be null; they must
  // outlive this object.
  ProgramServices(std::filesystem::path data_dir, crypto::KeyCustody& keys, commands::EventBus& events,
                  sync::SyncSender* sync, printing::PrintRelay* relay = nullptr)
      : data_dir_(std::move(data_dir)), keys_(keys), audit_keys_(keys), outbox_(&events, sync), relay_(relay) {}
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  commands::Services services() {
    commands::Services s;
    s.audit_keys = &audit_keys_;
    s.outbox = &outbox_;
    s.data_dir = &data_dir_;
    s.keys = &keys_;
    s.pin_attempts = &pin_attempts_;
    s.relay = relay_;
    return s;
  }

 private:
  std::filesystem::path data_dir_;
  crypto::KeyCustody& keys_;
  commands::CustodyAuditKeys audit_keys_;
  commands::LiveOutbox outbox_;
  commands::AttemptLimiter pin_attempts_;
  printing::PrintRelay* relay_;
};

// The launch-time relay start keeps its relay in the slot the commands use.
inline void plug_relay_start(StartupHooks& hooks, printing::PrintRelay& relay) {
  hooks.start_print_relay = [&relay](std::uint16_t port, const std::string& printer) {
    return relay.start(port, printer);
  };
}

}  // namespace tavolyn::app
