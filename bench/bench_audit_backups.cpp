// The audit chain and the backups on large databases:
// - the walk of this terminal's audit chain over TAVOLYN_BENCH_AUDIT_ROWS signed
//   rows (1,000,000 unless set), which start-up and the verify command run;
// - a backup of a database padded to TAVOLYN_BENCH_BACKUP_MB megabytes (1024
//   unless set) while a till keeps adding order lines through the browser
//   host: the lines' p99 during the copy against their p99 when idle (the
//   copy never takes the shared lock, so the two should stay close).
// Each benchmark first checks that its call succeeds on the seeded data.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_host.hpp"
#include "commands/audit/audit_chain.hpp"
#include "commands/backups/backup_files.hpp"

namespace tavolyn {
namespace {

long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtol(text, nullptr, 10);
}

class FixedAuditKey final : public commands::AuditKeySource {
 public:
  std::optional<commands::AuditKey> audit_key() const override {
    commands::AuditKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return key;
  }
};

void BM_AuditChainWalk(benchmark::State& state) {
  static FixedAuditKey keys;
  const long rows = env_number("TAVOLYN_BENCH_AUDIT_ROWS", 1'000'000);
  // Static, so that its folder goes when the run ends.
  static commands::BenchDatabase bench("audit-walk");
  static bool seeded = false;
  if (!seeded) {
    seeded = true;
    auto conn = bench.context.db->lock();
    commands::Services services;
    services.audit_keys = &keys;
    auto tx = (*conn)->transaction();
    if (!tx) return state.SkipWithError(("begin: " + tx.error().text()).c_str());
    audit::AuditEntry entry{.user_id = "user_default_owner", .username = "owner", .action = "order_cancel",
                            .entity_type = "order", .details = R"({"reason":"bench"})"};
    for (long i = 0; i < rows; ++i) {
      entry.entity_id = "order-" + std::to_string(i);
      if (auto made = audit::append_audit_entry(**conn, services, entry); !made) {
        return state.SkipWithError(("append_audit_entry: " + made.error()).c_str());
      }
    }
    if (auto c = tx->commit(); !c) return state.SkipWithError(("commit: " + c.error().text()).c_str());
  }
  const auto key = keys.audit_key();
  auto conn = bench.context.db->lock();
  auto first = audit::verify_audit_chain(**conn, key);
  if (!first) return state.SkipWithError(("walk failed: " + first.error()).c_str());
  if (!first->is_valid || first->verified_entries < rows) {
    return state.SkipWithError(("the seeded chain does not verify: " + first->first_invalid_reason.value_or("?")).c_str());
  }
  for (auto _ : state) benchmark::DoNotOptimize(audit::verify_audit_chain(**conn, key));
  state.counters["rows"] = static_cast<double>(first->total_entries);
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(first->total_entries), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AuditChainWalk)->Iterations(3)->Unit(benchmark::kMillisecond);

std::string field(const std::string& json, const std::string& key) {
  auto at = json.find("\"" + key + "\":\"");
  if (at == std::string::npos) return {};
  at += key.size() + 4;
  return json.substr(at, json.find('"', at) - at);
}

// Lines onto orders of ten lines at most, as a till fills bills: takeaways,
// since a table holds one open order at a time.
struct Till {
  explicit Till(commands::BenchHost& h) : host(h) {}
  commands::BenchHost& host;
  std::string order;
  int lines = 0;
  int key = 0;
  std::pair<unsigned, std::string> add_line() {
    if (order.empty() || lines == 10) {
      order = field(host.invoke("create_order", R"("input":{"orderType":"takeaway"})").second, "id");
      lines = 0;
    }
    ++lines;
    return host.invoke("add_order_item", R"("orderId":")" + order + R"(","input":{"itemId":"item-1","quantity":1,)" +
                                             R"("idempotencyKey":"bench-backup-)" + std::to_string(++key) + "\"}");
  }
  // Microseconds of one call; negative when it failed.
  double timed() {
    auto start = std::chrono::steady_clock::now();
    auto [status, body] = add_line();
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    return status == 200 ? us : -1;
  }
};

double p99(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}

void BM_BackupWhileAddingItems(benchmark::State& state) {
  const long megabytes = env_number("TAVOLYN_BENCH_BACKUP_MB", 1024);
  static commands::BenchHost host("backup", [](db::Connection&) {});
  {
    // Padding in 1 MB rows of random bytes, so that the copy has the size asked for.
    auto conn = host.database().lock();
    auto made = (*conn)->execute_batch(
        "CREATE TABLE IF NOT EXISTS bench_padding (b BLOB); DELETE FROM bench_padding;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(megabytes) +
        ") INSERT INTO bench_padding SELECT randomblob(1048576) FROM n;");
    if (!made) return state.SkipWithError(("padding: " + made.error().text()).c_str());
  }
  Till till(host);
  if (till.timed() < 0) return state.SkipWithError("add_order_item failed");
  const auto folder = host.base.dir / "backups";

  for (auto _ : state) {
    // Idle calls keep the same pace as those during the copy (one every 5 ms
    // or so): calls back to back run warmer and would flatter the idle p99.
    std::vector<double> idle;
    for (int i = 0; i < 1000; ++i) {
      double us = till.timed();
      if (us < 0) return state.SkipWithError("add_order_item failed while idle");
      idle.push_back(us);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::atomic<bool> done{false};
    Result<models::BackupInfo> backup = err(std::string("not run"));
    auto started = std::chrono::steady_clock::now();
    std::thread copier([&] {
      backup = backups::create_backup_file(host.database(), folder.string(), backups::kManualSuffix,
                                           std::chrono::system_clock::now());
      done = true;
    });
    std::vector<double> during;
    while (!done) {
      double us = till.timed();
      if (us < 0) break;
      during.push_back(us);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    copier.join();
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!backup) return state.SkipWithError(("backup failed: " + backup.error()).c_str());
    state.SetIterationTime(took);
    state.counters["db_mb"] = static_cast<double>(backup->size_bytes) / 1048576.0;
    state.counters["calls_during"] = static_cast<double>(during.size());
    state.counters["idle_p99_us"] = p99(idle);
    state.counters["during_p99_us"] = p99(during);
    state.counters["p99_ratio"] = p99(idle) > 0 ? p99(during) / p99(idle) : 0;
    std::filesystem::remove(backup->path);
  }
}
BENCHMARK(BM_BackupWhileAddingItems)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavolyn

BENCHMARK_MAIN();
