#pragma once
// What command operations need besides the database: the clock, the
// installation's keys, and the senders of what a change announces (events to
// this terminal's windows, changes to the other terminals). Start-up builds
// one Services for the program's life and puts it in the CommandContext;
// tests build theirs with a fixed clock, a known key and recording senders.
//
// Each member sits behind a small interface. Services is a handful of
// pointers, copied freely; what they point to outlives every copy (the
// start-up keeps them for the program's life, a test for the test's).
//
// Thread safety: every interface below is called from any command thread at
// once; implementations guard their own state.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/time.hpp"
#include "json/value.hpp"
#include "sync/discovery.hpp"
#include "sync/messages/sender.hpp"

namespace tavolyn::crypto {
class KeyCustody;
}

namespace tavolyn::sync {
class SyncManagerSlot;
}

namespace tavolyn::db {
class Connection;
}

namespace tavolyn::printing {
class Printers;
class PrintRelay;
const Printers& system_printers();
}  // namespace tavolyn::printing

namespace tavolyn {
class SaveDialogPaths;
}

namespace tavolyn::commands {

class AttemptLimiter;
class EventProcessorSlot;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual SystemTime now() const = 0;
};

// The system's wall clock; one for the program.
const Clock& system_clock();

// The 32-byte key under which audit chain entries are signed.
using AuditKey = std::array<std::uint8_t, 32>;

class AuditKeySource {
 public:
  virtual ~AuditKeySource() = default;
  // The key once loaded, or nothing (the entries are then written unsigned).
  virtual std::optional<AuditKey> audit_key() const = 0;
};

// The program's key custody as an audit key source.
class CustodyAuditKeys final : public AuditKeySource {
 public:
  explicit CustodyAuditKeys(const crypto::KeyCustody& custody) : custody_(custody) {}
  std::optional<AuditKey> audit_key() const override;

 private:
  const crypto::KeyCustody& custody_;
};

// Where a command's announcements go: events to this terminal's windows,
// and, as a sync sender, changes for the other terminals
// (`sync::broadcast_order_created(services.sync(), ...)`). The change is
// already stored when it is announced, so an implementation never fails its
// caller.
class Outbox : public sync::SyncSender {
 public:
  // An event to every window of this terminal.
  virtual void emit(std::string_view event, json::Value payload) = 0;
};

// Sends nothing: a terminal whose sync is not set up, a test without windows.
Outbox& no_outbox();

// The managed state "discovery": the terminals that this terminal's
// discovery has found on the network so far.
class TerminalDiscovery {
 public:
  virtual ~TerminalDiscovery() = default;
  virtual std::vector<sync::DiscoveredTerminal> discovered() const = 0;
};

// Where a range report hands the business dates whose kept figures it found
// stale (it summed them from the raw rows instead): the host recomputes and
// keeps them later on the write side, never inside the read that found them.
// Called from a read's thread, with no lock held; never blocks on the database.
class ReportDayRefresh {
 public:
  virtual ~ReportDayRefresh() = default;
  virtual void refresh_later(std::vector<std::string> business_dates) = 0;
};

// What a change of the settings sets going in a family the settings family
// sits below (the kitchen's tickets): implemented there, handed in by the host.
// Called on the settings update's connection, under its lock, after the
// change is stored; what it does is its own to log, and it never fails the
// update.
class SettingsFollowUp {
 public:
  virtual ~SettingsFollowUp() = default;
  // Automatic stock deduction has just been switched on, at `now`.
  virtual void auto_deduction_switched_on(db::Connection& conn, SystemTime now) const = 0;
};

// What a started till runs beside its link to the other terminals (the
// platforms' message sender, cloud sync, scheduled backups, the local web
// server, the print relay). The start-up starts them on a terminal whose
// set-up is done; a terminal whose set-up is finished while the program runs
// (the wizard, a join) starts them through this, as if it had been started.
class TillTasks {
 public:
  virtual ~TillTasks() = default;
  // Starts what this terminal's role runs, once per run: nothing when the
  // start-up or an earlier call started them, or while the set-up is not
  // done. Returns at once; never fails its caller. Any thread.
  virtual void start_after_setup() const = 0;
};

struct Services {
  const Clock* clock = &system_clock();
  const AuditKeySource* audit_keys = nullptr;  // none: audit entries are written unsigned
  Outbox* outbox = &no_outbox();
  // The application data folder ("pos.db", the key files); empty in tests that write no files.
  const std::filesystem::path* data_dir = nullptr;
  // The program's key custody; none in tests that need no data key.
  crypto::KeyCustody* keys = nullptr;
  // Wrong manager PINs per source; none: not limited (tests that do not look at it).
  AttemptLimiter* pin_attempts = nullptr;
  // The paths this run's save dialogs returned; none: the host has no save
  // dialogs (the browser host), and a file the front end names is written
  // only where the command's own rule allows it without one.
  const SaveDialogPaths* save_paths = nullptr;
  // How prints reach printers; none: the system's driver (tests put a twin here).
  const printing::Printers* printers = nullptr;
  // The print relay slot; none where the host keeps no relay (it then reads as stopped).
  printing::PrintRelay* relay = nullptr;
  // The managed state "syncManager", for the commands that change this
  // terminal's identity; none where the host keeps no sync manager.
  sync::SyncManagerSlot* sync_slot = nullptr;
  // What discovery has found; none where no discovery runs (changes of
  // this terminal's identity are then not checked against the network).
  const TerminalDiscovery* discovery = nullptr;
  // Who recomputes stale report days after a read; none: they wait for the
  // day's close (a read is as right either way, only slower).
  ReportDayRefresh* report_days = nullptr;
  // The managed state "processor" (the platforms' notices); none where the
  // host keeps no processor (it then reads as not created).
  const EventProcessorSlot* event_processor = nullptr;
  // What follows a change of the settings above them; none: nothing follows
  // (tests of other families, a host that runs no kitchen).
  const SettingsFollowUp* settings_follow_up = nullptr;
  // Who starts the till's tasks once its set-up is done; none: they wait
  // for the next start of the program (tests, a host without them).
  const TillTasks* till_tasks = nullptr;

  SystemTime now() const { return clock->now(); }
  // The one form of every stamp that decides which copy of a row wins
  // (`updated_at`, `created_at` of the rows that travel, the times a copy is
  // weighed by): local RFC 3339 with the zone's offset, to the clock's last
  // digit, so that a change never reads as older than one made within the
  // same second before it.
  std::string now_stamp() const { return format_local_rfc3339(clock->now()); }
  // Local "%Y-%m-%d %H:%M:%S": for what is shown and for dates no merge
  // compares, never for a stamp a merge weighs.
  std::string now_text() const { return format_local(clock->now()); }
  std::optional<AuditKey> audit_key() const {
    return audit_keys != nullptr ? audit_keys->audit_key() : std::nullopt;
  }
  void emit(std::string_view event, json::Value payload) const { outbox->emit(event, std::move(payload)); }
  // What the broadcast helpers of sync/messages/broadcast.hpp send through.
  sync::SyncSender* sync() const { return outbox; }
  const printing::Printers& printer_driver() const {
    return printers != nullptr ? *printers : printing::system_printers();
  }
};

}  // namespace tavolyn::commands
