#pragma once
// The objects behind the commands' Services that live as long as one run of
// the program: the live outbox over the event bus, the key custody's audit
// key, and the print relay slot. Built by each host before the start-up runs
// (whose launch-time relay start fills the slot); must outlive the command
// runtime that uses its Services. Going away stops the relay.

#include <filesystem>

#include "commands/kit/outbox.hpp"
#include "commands/kit/services.hpp"
#include "crypto/keys.hpp"
#include "lib/startup.hpp"
#include "printing/relay.hpp"

namespace tavolyn::app {

class ProgramServices {
 public:
  ProgramServices(std::filesystem::path data_dir, const crypto::KeyCustody& keys, commands::EventBus& events)
      : data_dir_(std::move(data_dir)), keys_(keys), audit_keys_(keys), outbox_(&events) {}
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  commands::Services services() {
    commands::Services s;
    s.audit_keys = &audit_keys_;
    s.outbox = &outbox_;
    s.data_dir = &data_dir_;
    s.keys = &keys_;
    s.relay = &relay_;
    return s;
  }

  // The launch-time relay start keeps its relay in the slot the commands use.
  void plug_into(StartupHooks& hooks) {
    hooks.start_print_relay = [this](std::uint16_t port, const std::string& printer) {
      return relay_.start(port, printer);
    };
  }

 private:
  std::filesystem::path data_dir_;
  const crypto::KeyCustody& keys_;
  commands::CustodyAuditKeys audit_keys_;
  commands::LiveOutbox outbox_;
  printing::RelaySlot relay_;
};

}  // namespace tavolyn::app
