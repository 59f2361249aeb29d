#pragma once
// A benchmark database seeded by the benchmark, with the browser host over it:
// calls go as the page sends them (HTTP request, dispatcher, lock, session
// check, body, reply), always with the owner's live session, on a connection
// kept open from call to call as the page's browser keeps its own.
//
// With Sync::program the commands' changes take the program's own way out:
// the change log written in each change's transaction, the live outbox, this
// terminal's sync manager and its offline queue in queue.db beside pos.db, as
// on a terminal that meets no peer (every change then waits in the log, and
// only a table's status in the queue).

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bench_database.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/orders/host_harness.hpp"
#include "crypto/secrets.hpp"
#include "sync/change_capture.hpp"
#include "sync/manager_slot.hpp"
#include "sync/offline_queue.hpp"

namespace tavolyn::commands {

struct BenchHost {
  enum class Sync { none, program };

  BenchHost(const std::string& name, const std::function<void(db::Connection&)>& seed, Sync sync = Sync::none)
      : base(name) {
    {
      auto conn = base.context.db->lock();
      seed(**conn);
    }
    if (sync == Sync::none) {
      harness = std::make_unique<testing::HostHarness>(base.context.db, base.dir);
      return;
    }
    auto opened = sync::new_offline_queue(base.dir / "queue.db");
    if (!opened) bench_failed("offline queue: " + opened.error());
    queue = *opened;
    db::TerminalConfig config;
    config.terminal_id = "T1";
    // The change log the program keeps, written with each change.
    auto log = sync::plug_change_log(slot, base.context.db);
    if (!log) bench_failed("change log: " + log.error());
    // Each entry sealed, as the program seals its own.
    auto seal_key = crypto::random_key();
    if (!seal_key) bench_failed("seal key: " + seal_key.error());
    (*log)->set_seal_key(*seal_key);
    auto manager = std::make_shared<sync::SyncManager>(config, queue);
    manager->set_sync_log(*log);
    slot.fill(std::move(manager));
    harness = std::make_unique<testing::HostHarness>(
        [this](EventBus& bus) {
          outbox = std::make_unique<LiveOutbox>(&bus, &slot);
          return CommandContext{base.context.db, Services{.outbox = outbox.get(), .sync_slot = &slot}, {}};
        },
        base.dir);
  }
  ~BenchHost() {
    kept.reset();
    harness.reset();
    outbox.reset();
  }

  // `args` are the call's further keys, without braces (or none); the token goes first.
  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& args) {
    return post(command, R"({"token":")" + base.token + "\"" + (args.empty() ? "" : "," + args) + "}");
  }
  // The same with the whole body given.
  std::pair<unsigned, std::string> post(const std::string& command, const std::string& body) {
    if (!kept) kept = std::make_unique<testing::HostConnection>(harness->port(), testing::HostHarness::kHostKey);
    return kept->invoke(command, body);
  }
  db::Database& database() { return *base.context.db; }

  BenchDatabase base;
  std::shared_ptr<sync::OfflineQueue> queue;  // with Sync::program
  sync::SyncManagerSlot slot;
  std::unique_ptr<LiveOutbox> outbox;
  std::unique_ptr<testing::HostHarness> harness;
  std::unique_ptr<testing::HostConnection> kept;
};

// The text value of `key` in a reply: its first "key":"value" ("" when none).
inline std::string reply_field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

// While it lives, what the shared connection writes is not logged as this
// terminal's change: the raw statements of a call replayed beside it are
// the rows alone, without the log's entry (which the call's commit writes).
class CaptureOff {
 public:
  explicit CaptureOff(db::Database& db) : db_(db) { step(+1); }
  ~CaptureOff() { step(-1); }
  CaptureOff(const CaptureOff&) = delete;
  CaptureOff& operator=(const CaptureOff&) = delete;

 private:
  void step(int by) {
    (void)db_.run([by](db::LockedConnection& conn) -> Status {
      if (const auto& hooks = conn->commit_hooks()) hooks->paused += by;
      return {};
    });
  }
  db::Database& db_;
};

}  // namespace tavolyn::commands
