#include "sync/passed_on_orders.hpp"

#include <algorithm>
#include <span>

#include "sync/change_capture.hpp"
#include "sync/full_sync/export.hpp"

namespace tavolyn::sync {

Status pass_on_orders(db::Database& db, const std::vector<std::string>& order_ids) {
  const std::span<const std::string> all(order_ids);
  for (std::size_t from = 0; from < all.size(); from += kPassedOnPerTransaction) {
    const auto some = all.subspan(from, std::min(kPassedOnPerTransaction, all.size() - from));
    Status logged = db.run([&](db::LockedConnection& conn) -> Status {
      if (!conn->commit_hooks()) return {};
      auto tx = conn->immediate_transaction();
      if (!tx) return err(tx.error().text());
      for (const std::string& id : some) {
        auto rows = TRY(full_sync::export_order_records(*conn, "", id));
        if (rows.orders.empty()) continue;
        OrderRecordsEvent entry = order_records_of(id, std::move(rows));
        entry.billed_digest = TRY(billed_digest(*conn, id));
        TRY(log_with_commit(*conn, entry, LoggedRows::passed_on));
      }
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    });
    if (!logged) return logged;
  }
  return {};
}

}  // namespace tavolyn::sync
