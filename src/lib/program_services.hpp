#pragma once
// The objects behind the commands' Services that live as long as one run of
// the program: the live outbox over the event bus and the key custody's
// audit key. Built by each host once the start-up has run; must outlive the
// command runtime that uses its Services.

#include <filesystem>

#include "commands/kit/outbox.hpp"
#include "commands/kit/services.hpp"
#include "crypto/keys.hpp"

namespace tavolyn::app {

class ProgramServices {
 public:
  // `sync` (this run's sync manager slot) may be null; it must outlive this object.
  ProgramServices(std::filesystem::path data_dir, crypto::KeyCustody& keys, commands::EventBus& events,
                  sync::SyncSender* sync)
      : data_dir_(std::move(data_dir)), keys_(keys), audit_keys_(keys), outbox_(&events, sync) {}
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;

  commands::Services services() {
    commands::Services s;
    s.audit_keys = &audit_keys_;
    s.outbox = &outbox_;
    s.data_dir = &data_dir_;
    s.keys = &keys_;
    return s;
  }

 private:
  std::filesystem::path data_dir_;
  crypto::KeyCustody& keys_;
  commands::CustodyAuditKeys audit_keys_;
  commands::LiveOutbox outbox_;
};

}  // namespace tavolyn::app
