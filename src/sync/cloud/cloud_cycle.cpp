/*
 * Runs one push in three phases: a step under the database lock picks what to send and exports it,
 * the request goes out with the lock released, and the outcome is written back in separate short
 * writes. The first step hands over either a bundle with its chunk or a finished result. Hashes
 * then decide whether settings and master data stay in the bundle, which must happen before the
 * test for emptiness. The hashes are stored only after an accepted push; the watermark also moves
 * when a chunk turns out empty.
 */
#include "sync/cloud/cloud_cycle.hpp"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "common/log.hpp"
#include "db/business_date.hpp"
#include "json/json.hpp"
#include "sync/full_sync/export.hpp"

namespace tavolyn::sync::cloud {
namespace {

using full_sync::FullSyncBundle;
namespace chr = std::chrono;

constexpr std::string_view kDash = " \u2014 ";

auto logger() { return log::get(kCloudLogTarget); }

// Leaves the recorded status as it was; used for failures met before anything is sent, some of
// them under the lock.
CloudSyncResult fail(std::string message) {
  logger()->warn("Cloud sync: {}", message);
  return CloudSyncResult::failure(std::move(message));
}

// A failure that is also recorded as the last attempt's status.
CloudSyncResult fail_recorded(db::Database& database, std::string message) {
  logger()->warn("Cloud sync: {}", message);
  record_cloud_sync_result(database, message);
  return CloudSyncResult::failure(std::move(message));
}

// "YYYY-MM-DD" read strictly, or the reason it does not read.
Result<chr::sys_days> parse_date(std::string_view text) {
  // Does no bounds check of its own, so the length test below must come before the first call.
  auto digits = [&](std::size_t from, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = from; i < from + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  if (text.size() < 10) return err("premature end of input");
  int y = 0, m = 0, d = 0;
  if (!digits(0, 4, y) || text[4] != '-' || !digits(5, 2, m) || text[7] != '-' || !digits(8, 2, d)) {
    return err("input contains invalid characters");
  }
  if (text.size() > 10) return err("trailing input");
  chr::year_month_day ymd{chr::year{y}, chr::month{static_cast<unsigned>(m)}, chr::day{static_cast<unsigned>(d)}};
  // Well-formed text can still name no day, such as 2023-02-29 or a month 13.
  if (!ymd.ok()) return err("input is out of range");
  return chr::sys_days(ymd);
}

std::string format_date(chr::sys_days day) {
  chr::year_month_day ymd(day);
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return out;
}

// The settings as hashed: without the two columns that each outcome writes.
std::string settings_hash(const full_sync::SortedJson& settings) {
  // Works on a copy: the bundle's own settings still go out with both columns.
  json::Value value = settings.value;
  if (value.is_object()) {
    std::erase_if(value.as_object(), [](const json::Member& m) {
      return m.key == "cloud_last_sync_at" || m.key == "cloud_last_sync_status";
    });
  }
  return cloud_change_hash(json::to_json(full_sync::SortedJson{std::move(value)}));
}

// Called after unchanged settings and master data were dropped, so these alone do not force a
// request. A list added to the bundle must be added here too: otherwise a chunk holding only such
// rows counts as empty and the watermark passes over them unsent.
bool carries_data(const FullSyncBundle& b) {
  return b.settings || b.master_data || !b.orders.empty() || !b.kots.empty() || !b.payments.empty() ||
         !b.credit_notes.empty() || !b.z_reports.empty() || !b.audit_logs.empty() ||
         !b.credit_transactions.empty() || !b.stock_movements.empty() || !b.aggregator_orders.empty() ||
         !b.reservations.empty() || !b.waitlist.empty() || !b.bar_wastage_records.empty() ||
         !b.purchase_orders.empty() || !b.shifts.empty() || !b.cash_entries.empty() ||
         !b.cash_declarations.empty() || !b.settlement_records.empty() || !b.physical_counts.empty() ||
         !b.daily_aggregates.empty() || !b.food_wastage_records.empty() || !b.loyalty_transactions.empty() ||
         !b.discount_logs.empty() || !b.bottle_pours.empty() || !b.open_bottles.empty() ||
         !b.aggregator_reconciliations.empty() || !b.stock_items.empty() || !b.categories.empty() ||
         !b.menu_items.empty() || !b.customers.empty() || !b.suppliers.empty();
}

// What the locked first step decided.
struct Chunk {
  bool backfill = false;
  // The chunk reaches the limit; once it is accepted, or found empty, the mode switches to daily.
  bool final = false;
  std::string end;  // backfill: the exclusive end date
};

struct Prepared {
  Chunk chunk;
  FullSyncBundle bundle;
};

// Either a bundle to send or an outcome already reached.
using FirstStep = std::variant<Prepared, CloudSyncResult>;

// Called with the database locked, so it makes no state writes itself. It sets no_history when
// there is nothing to backfill, and the caller then does the writes after the lock is released.
FirstStep prepare(db::Connection& conn, std::string_view terminal_id, SystemTime now, bool& no_history) {
  if (read_cloud_full_sync_done(conn)) {
    auto bundle = full_sync::export_full_sync_bundle(conn, terminal_id, false, read_cloud_last_successful_sync_at(conn));
    if (!bundle) return fail("Export error: " + bundle.error());
    return Prepared{Chunk{}, std::move(bundle).value()};
  }
  // The watermark is the exclusive end of the last finished chunk, so it serves unchanged as the
  // start of the next.
  std::optional<std::string> start = read_cloud_backfill_watermark(conn);
  if (!start) start = read_earliest_order_date(conn);
  if (!start) {
    no_history = true;
    return CloudSyncResult{};
  }
  auto from = parse_date(*start);
  if (!from) return fail("Invalid backfill date '" + *start + "': " + from.error());
  auto today = parse_date(db::current_business_date(conn, now));
  const chr::sys_days today_day =
      today ? *today : chr::sys_days(parse_date(db::business_date_at(now, 0)).value_or(chr::sys_days{}));
  // Tomorrow, because the end is exclusive and today's rows must be included.
  const chr::sys_days limit = today_day + chr::days{1};
  const chr::sys_days natural_end = *from + chr::days{7};
  Chunk chunk;
  chunk.backfill = true;
  // With today 2024-03-10 the limit is 03-11. A start of 03-01 ends at 03-08 and is not final; the
  // next, from 03-08, would end at 03-15 and is cut to 03-11 as final. Equality counts as final: a
  // start of 03-04 ends exactly at the limit, and otherwise one more chunk would follow, starting
  // tomorrow.
  chunk.final = natural_end >= limit;
  chunk.end = format_date(chunk.final ? limit : natural_end);
  logger()->info("Cloud sync: backfill chunk {} to {} (final: {})", *start, chunk.end, chunk.final ? "true" : "false");
  auto bundle = full_sync::export_full_sync_range(conn, terminal_id, *start, chunk.end, chunk.final);
  if (!bundle) return fail("Export error: " + bundle.error());
  return Prepared{std::move(chunk), std::move(bundle).value()};
}

}  // namespace

CloudSyncResult cloud_sync_cycle(std::string_view terminal_id, db::Database& database, const CloudConfig& config,
                                 const net::HttpClient& client, SystemTime now) {
  bool no_history = false;
  // The failures of prepare travel inside the variant as a CloudSyncResult, so an error of the
  // Result itself comes from run and is reported as the lock's.
  auto first = database.run([&](db::LockedConnection& locked) -> Result<FirstStep> {
    return prepare(*locked, terminal_id, now, no_history);
  });
  if (!first) return fail("DB lock error: " + first.error());
  if (auto* done = std::get_if<CloudSyncResult>(&*first)) {
    if (!no_history) return std::move(*done);
    // With no order to start from the backfill ends at once, and the next run goes the daily way.
    mark_cloud_full_sync_done(database);
    mark_cloud_sync_successful(database);
    record_cloud_sync_result(database, "success (no historical data)");
    return CloudSyncResult{true, "No historical data to backfill", 0};
  }
  Prepared prepared = std::get<Prepared>(std::move(*first));
  FullSyncBundle& bundle = prepared.bundle;
  const Chunk& chunk = prepared.chunk;

  std::optional<std::string> new_settings_hash;
  std::optional<std::string> new_master_hash;
  // Taken before either part can be reset below, so an unchanged part still has its hash to store
  // after the push.
  if (bundle.settings) new_settings_hash = settings_hash(*bundle.settings);
  if (bundle.master_data) new_master_hash = cloud_change_hash(json::to_json(*bundle.master_data));

  auto stored = database.run([&](db::LockedConnection& locked)
                                 -> Result<std::pair<std::optional<std::string>, std::optional<std::string>>> {
    // Hashes that cannot be read count as none stored, so both parts are sent rather than held
    // back.
    auto hashes = read_cloud_change_hashes(*locked);
    if (!hashes) return std::pair<std::optional<std::string>, std::optional<std::string>>{};
    return std::move(hashes).value();
  });
  if (stored) {
    // Two empty optionals also match, but then the bundle holds no such part and the reset does
    // nothing.
    if (new_settings_hash == stored->first) bundle.settings.reset();
    if (new_master_hash == stored->second) bundle.master_data.reset();
  }
  logger()->debug("Cloud sync: including {}", bundle.settings && bundle.master_data ? "settings + master_data (changed)"
                                              : bundle.settings                     ? "settings (changed)"
                                              : bundle.master_data                  ? "master_data (changed)"
                                                                                    : "neither (unchanged)");

  if (!carries_data(bundle)) {
    if (chunk.backfill) {
      // An empty week must still move the watermark, or each later run would export the same week
      // again and never reach the next.
      set_cloud_backfill_watermark(database, chunk.end);
      if (chunk.final) {
        mark_cloud_full_sync_done(database);
        mark_cloud_sync_successful(database);
      }
      record_cloud_sync_result(database, "success (empty chunk)");
      return CloudSyncResult{true, "Backfill chunk " + chunk.end + " empty, advanced", 0};
    }
    record_cloud_sync_result(database, "success (no data)");
    return CloudSyncResult{true, "No data to sync", 0};
  }

  net::HttpRequest request =
      net::post_json_request(cloud_endpoint(config.api_url, "/api/sync/push"), json::to_json(bundle),
                             chunk.backfill ? kBackfillPushTimeout : kDailyPushTimeout);
  request.headers.emplace_back("Authorization", "Bearer " + config.api_key);
  auto answer = client.send(request);
  if (!answer) {
    switch (classify_send_failure(answer.error())) {
      case SendFailure::timed_out: return fail_recorded(database, "Request timed out");
      case SendFailure::no_connection: return fail_recorded(database, "Could not connect to cloud");
      case SendFailure::other: return fail_recorded(database, "Request failed: " + answer.error());
    }
  }
  if (answer->status < 200 || answer->status > 299) {
    if (answer->status == 401) return fail_recorded(database, "Authentication failed \u2014 check API key");
    return fail_recorded(database,
                         "Cloud returned " + status_with_reason(answer->status) + std::string(kDash) + answer->body);
  }
  // A 2xx status alone is no acceptance: the body must also parse and report success.
  auto reply = json::from_json<CloudPushResponse>(answer->body);
  if (!reply) return fail_recorded(database, "Failed to parse cloud response: " + reply.error());
  if (!reply->success) return fail_recorded(database, "Cloud returned success=false");

  // The message counts what the cloud reports, while the result's number is the count of orders in
  // the bundle, so the two may differ.
  const CloudImportStats& s = reply->stats;
  std::string message = "Synced " + std::to_string(s.orders) + " orders, " + std::to_string(s.order_items) +
                        " items, " + std::to_string(s.kots) + " KOTs, " + std::to_string(s.payments) + " payments, " +
                        std::to_string(s.credit_notes) + " credit notes";
  logger()->info("Cloud sync: {}", message);
  record_cloud_sync_result(database, "success");
  // An unchanged part left out of the request keeps its hash; one the
  // export did not carry (a chunk before the last) stores none.
  store_cloud_change_hashes(database, new_settings_hash, new_master_hash);
  // The watermark moves only now, after the accepted reply. If the process stops between the reply
  // and this write, the same chunk is sent a second time rather than skipped.
  if (chunk.backfill) {
    set_cloud_backfill_watermark(database, chunk.end);
    // A chunk before the last marks no success; its progress is the watermark alone.
    if (chunk.final) {
      logger()->info("Cloud sync: backfill completed \u2014 switching to daily sync");
      mark_cloud_full_sync_done(database);
      mark_cloud_sync_successful(database);
    }
  } else {
    mark_cloud_sync_successful(database);
  }
  return CloudSyncResult{true, std::move(message), bundle.orders.size()};
}

CloudSyncResult cloud_sync_cycle(std::string_view terminal_id, db::Database& database, const CloudConfig& config,
                                 const net::HttpClient& client) {
  return cloud_sync_cycle(terminal_id, database, config, client, std::chrono::system_clock::now());
}

}  // namespace tavolyn::sync::cloud
