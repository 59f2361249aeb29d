#include "commands/kots/kot_workflow.hpp"

#include "common/log.hpp"
#include "common/random.hpp"
#include "db/terminal.hpp"
#include "printing/ticket_time.hpp"

namespace tavolyn::kots {
namespace {

constexpr const char* kUnfinishedKots =
    "SELECT id, status, station, captain_id, kot_number FROM kots WHERE order_id = ?1 "
    "AND status NOT IN ('completed', 'cancelled')";
constexpr const char* kPreKitchenKots =
    "SELECT id, status, station, captain_id, kot_number FROM kots WHERE order_id = ?1 "
    "AND status IN ('pending', 'acknowledged')";
constexpr const char* kCancelUnfinished =
    "UPDATE kots SET status = 'cancelled' WHERE order_id = ?1 AND status NOT IN ('completed', 'cancelled')";
constexpr const char* kCancelPreKitchen =
    "UPDATE kots SET status = 'cancelled' WHERE order_id = ?1 AND status IN ('pending', 'acknowledged')";

db::DbResult<KotRef> read_kot_ref(const db::Row& row) {
  return KotRef{TRY(row.get<std::string>(0)), TRY(row.get<std::string>(1)), TRY(row.get<std::string>(2)),
                TRY(row.get<std::optional<std::string>>(3)), TRY(row.get<std::string>(4))};
}

}  // namespace

Result<Withdrawn> withdraw_order_kots(db::Connection& conn, std::string_view order_id, Withdrawal which) {
  bool unfinished = which == Withdrawal::Unfinished;
  auto stmt = TRY(conn.prepare_cached(unfinished ? kUnfinishedKots : kPreKitchenKots));
  TRY(stmt.bind_all(order_id));
  Withdrawn out;
  // A row that cannot be read spoils the list, not the withdrawal.
  bool readable = true;
  while (true) {
    auto has_row = stmt.step();
    if (!has_row) {
      if (out.kots.empty() && readable) return err(has_row.error().text());
      readable = false;
      break;
    }
    if (!*has_row) break;
    auto kot = read_kot_ref(stmt.row());
    if (!kot) {
      readable = false;
      break;
    }
    out.kots.push_back(std::move(kot).value());
  }
  if (!readable) out.kots.clear();
  out.changed = TRY(conn.execute(unfinished ? kCancelUnfinished : kCancelPreKitchen, order_id));
  return out;
}

void record_kot_status_changes(db::Connection& conn, std::string_view order_id, const std::vector<KotRef>& kots,
                               std::string_view new_status, const StatusChangeAuthor& author) {
  std::string terminal = db::get_terminal_id_or_default(conn);
  for (const auto& kot : kots) {
    (void)conn.execute(
        "INSERT INTO kot_status_changes (id, kot_id, order_id, old_status, new_status, changed_by, changed_by_name, "
        "terminal_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
        new_uuid_v4(), kot.id, order_id, kot.status, new_status, author.user_id, author.user_name, terminal,
        author.at);
  }
}

void complete_paid_order_if_kots_done(db::Connection& conn, std::string_view order_id, SystemTime now) {
  auto completed = conn.execute(
      "UPDATE orders SET status = 'completed', updated_at = ?2 WHERE id = ?1 AND status = 'paid' "
      "AND NOT EXISTS (SELECT 1 FROM kots WHERE order_id = ?1 AND status NOT IN ('completed', 'cancelled')) "
      "AND NOT EXISTS (SELECT 1 FROM order_items WHERE order_id = ?1 AND status = 'pending')",
      order_id, printing::format_local_rfc3339(now));
  if (!completed || *completed == 0) return;
  auto log = log::get("tavolyn_lib::commands::kots");
  log->info("[EC-9] Auto-completed paid order {} (all KOTs in terminal state)", order_id);
  auto type = conn.query_one<std::string>("SELECT order_type FROM orders WHERE id = ?1", order_id);
  if (!type || *type != "dine_in") return;
  auto freed = conn.execute(
      "UPDATE tables SET status = 'available', current_order_id = NULL, covers = NULL, notes = NULL "
      "WHERE current_order_id = ?1",
      order_id);
  if (freed) log->info("[EC-9] Released table for completed order {}", order_id);
}

}  // namespace tavolyn::kots
