#pragma once
// A benchmark database seeded by the benchmark, with the browser host over it:
// calls go as the page sends them (HTTP request, dispatcher, lock, session
// check, body, reply), always with the owner's live session.
//
// With Sync::program the commands' announcements take the program's own way
// out: the live outbox, this terminal's sync manager and its offline queue in
// queue.db beside pos.db, as on a terminal that meets no peer (every data
// change then waits in the queue).

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bench_database.hpp"
#include "commands/kit/outbox.hpp"
#include "commands/orders/host_harness.hpp"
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
    slot.fill(std::make_shared<sync::SyncManager>(config, queue));
    harness = std::make_unique<testing::HostHarness>(
        [this](EventBus& bus) {
          outbox = std::make_unique<LiveOutbox>(&bus, &slot);
          return CommandContext{base.context.db, Services{.outbox = outbox.get(), .sync_slot = &slot}, {}};
        },
        base.dir);
  }
  ~BenchHost() {
    harness.reset();
    outbox.reset();
  }

  // `args` are the call's further keys, without braces (or none); the token goes first.
  std::pair<unsigned, std::string> invoke(const std::string& command, const std::string& args) {
    return harness->invoke(command, R"({"token":")" + base.token + "\"" + (args.empty() ? "" : "," + args) + "}");
  }
  db::Database& database() { return *base.context.db; }

  BenchDatabase base;
  std::shared_ptr<sync::OfflineQueue> queue;  // with Sync::program
  sync::SyncManagerSlot slot;
  std::unique_ptr<LiveOutbox> outbox;
  std::unique_ptr<testing::HostHarness> harness;
};

}  // namespace tavolyn::commands
