#pragma once
// The objects behind the commands' Services that live as long as one run of
// the program: the live outbox over the event bus, the key custody's audit
// key and the limiter of wrong manager PINs. Built by each host once the
// start-up has run; must outlive the command runtime that uses its Services.

#include <filesystem>

#include "commands/kit/attempt_limiter.hpp"
#include "commands/kit/event_processor.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/kit/services.hpp"
#include "keys/keys.hpp"
#include "lib/startup.hpp"
#include "printing/relay.hpp"
#include "sync/manager_slot.hpp"
#include "sync/sync_services.hpp"
#include "common/save_dialog_paths.hpp"

namespace tavolyn::app {

// What the host keeps of its own for the run (each may be null, and must
// outlive the ProgramServices): this run's sync manager slot; the print relay
// slot, made before the start-up runs (the launch-time relay start fills it,
// plug_relay_start below; going away, it stops the relay); the record of
// the paths its save dialogs returned; the slot of the platforms' event
// processor; and what starts the till's tasks after a set-up.
struct HostState {
  sync::SyncSender* sync = nullptr;
  sync::SyncManagerSlot* sync_slot = nullptr;
  printing::PrintRelay* relay = nullptr;
  const SaveDialogPaths* save_paths = nullptr;
  const commands::EventProcessorSlot* processors = nullptr;
  const commands::TillTasks* till_tasks = nullptr;
};

// The managed state "discovery" as the commands read it: what the run's
// sync services' discovery handle has found, nothing while there is none.
class SlotDiscovery final : public commands::TerminalDiscovery {
 public:
  explicit SlotDiscovery(const sync::SyncManagerSlot* slot) : slot_(slot) {}
  std::vector<sync::DiscoveredTerminal> discovered() const override {
    auto services = slot_ != nullptr ? slot_->services() : nullptr;
    auto handle = services ? services->discovery() : nullptr;
    return handle ? handle->list_discovered_services() : std::vector<sync::DiscoveredTerminal>{};
  }

 private:
  const sync::SyncManagerSlot* slot_;
};

class ProgramServices {
 public:
  ProgramServices(std::filesystem::path data_dir, crypto::KeyCustody& keys, commands::EventBus& events,
                  HostState host)
      : data_dir_(std::move(data_dir)),
        keys_(keys),
        audit_keys_(keys),
        outbox_(&events, host.sync),
        discovery_(host.sync_slot),
        host_(host) {}
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  commands::Services services() {
    commands::Services s;
    s.audit_keys = &audit_keys_;
    s.outbox = &outbox_;
    s.data_dir = &data_dir_;
    s.keys = &keys_;
    s.pin_attempts = &pin_attempts_;
    s.save_paths = host_.save_paths;
    s.relay = host_.relay;
    s.sync_slot = host_.sync_slot;
    s.event_processor = host_.processors;
    s.till_tasks = host_.till_tasks;
    s.discovery = host_.sync_slot != nullptr ? &discovery_ : nullptr;
    return s;
  }

 private:
  std::filesystem::path data_dir_;
  crypto::KeyCustody& keys_;
  commands::CustodyAuditKeys audit_keys_;
  commands::LiveOutbox outbox_;
  commands::AttemptLimiter pin_attempts_;
  SlotDiscovery discovery_;
  HostState host_;
};

// The launch-time relay start keeps its relay in the slot the commands use.
inline void plug_relay_start(StartupHooks& hooks, printing::PrintRelay& relay) {
  hooks.start_print_relay = [&relay](std::uint16_t port, const std::string& printer) {
    return relay.start(port, printer);
  };
}

}  // namespace tavolyn::app
