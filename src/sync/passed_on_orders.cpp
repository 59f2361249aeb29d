#include "sync/passed_on_orders.hpp"

#include <algorithm>
#include <set>
#include <span>

#include "db/local_time.hpp"
#include "json/json.hpp"
#include "sync/change_capture.hpp"
#include "sync/full_sync/export.hpp"

namespace tavolyn::sync {
namespace {

// `id`'s stored rows as its whole entry, or nothing when it is held no longer.
Result<std::optional<OrderRecordsEvent>> whole_entry(db::Connection& conn, const std::string& id) {
  auto rows = TRY(full_sync::export_order_records(conn, "", id));
  if (rows.orders.empty()) return std::optional<OrderRecordsEvent>{};
  OrderRecordsEvent entry = order_records_of(id, std::move(rows));
  entry.billed_digest = TRY(billed_digest(conn, id));
  return std::optional<OrderRecordsEvent>{std::move(entry)};
}

}  // namespace

Status pass_on_orders(db::Database& db, const std::vector<std::string>& order_ids,
                      const std::multimap<std::string, std::string>& moves) {
  // Each order towards the one its rows moved into first, where that one
  // is passed on too; the orders that carry the others, in their turn.
  const std::set<std::string> passing(moves.empty() ? std::set<std::string>{}
                                                    : std::set<std::string>(order_ids.begin(), order_ids.end()));
  const auto carrier = [&](std::string id) {
    if (moves.empty()) return id;
    std::set<std::string> seen{id};
    for (auto next = moves.find(id); next != moves.end() && passing.contains(next->second) &&
                                     seen.insert(next->second).second;
         next = moves.find(id)) {
      id = next->second;
    }
    return id;
  };
  std::vector<std::string> carriers;
  std::set<std::string> carrying;
  std::map<std::string, std::vector<std::string>> left;
  for (const std::string& id : order_ids) {
    std::string to = carrier(id);
    if (to != id) left[to].push_back(id);
    if (carrying.insert(to).second) carriers.push_back(std::move(to));
  }
  const std::span<const std::string> all(carriers);
  for (std::size_t from = 0; from < all.size(); from += kPassedOnPerTransaction) {
    const auto some = all.subspan(from, std::min(kPassedOnPerTransaction, all.size() - from));
    Status logged = db.run([&](db::LockedConnection& conn) -> Status {
      if (!conn->commit_hooks()) return {};
      auto tx = conn->immediate_transaction();
      if (!tx) return err(tx.error().text());
      for (const std::string& id : some) {
        auto entry = TRY(whole_entry(*conn, id));
        std::vector<OrderRecordsEvent> moved_from;
        if (auto found = left.find(id); found != left.end()) {
          for (const std::string& other : found->second) {
            if (auto whole = TRY(whole_entry(*conn, other))) moved_from.push_back(std::move(*whole));
          }
        }
        if (!entry) {
          // The order the rows joined is gone: each order they left goes alone.
          for (auto& other : moved_from) TRY(log_with_commit(*conn, other, LoggedRows::passed_on));
          continue;
        }
        for (const auto& other : moved_from) {
          OrderRecordsEvent note;
          note.order_id = other.order_id;
          note.moved_to = id;
          TRY(log_with_commit(*conn, note, LoggedRows::passed_on));
        }
        entry->moved_from = std::move(moved_from);
        TRY(log_with_commit(*conn, *entry, LoggedRows::passed_on));
      }
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    });
    if (!logged) return logged;
  }
  return {};
}

Result<full_sync::LedgerRowIds> ledger_rows_new_here(db::Connection& conn, const full_sync::FullSyncBundle& bundle) {
  const auto new_of = [&](std::string_view table, const auto& rows) -> Result<std::vector<std::string>> {
    std::vector<std::string> ids;
    for (const auto& r : rows) ids.push_back(r.id);
    if (ids.empty()) return ids;
    auto fresh = conn.query_column<std::string>("SELECT value FROM json_each(?1) WHERE value NOT IN (SELECT id FROM " +
                                                    std::string(table) + ")",
                                                json::to_json(ids));
    if (!fresh) return err("Failed to read the held " + std::string(table) + ": " + fresh.error().text());
    return std::move(fresh).value();
  };
  full_sync::LedgerRowIds ids;
  ids.credit = TRY(new_of("credit_transactions", bundle.credit_transactions));
  ids.points = TRY(new_of("loyalty_transactions", bundle.loyalty_transactions));
  // And a customer held here of whom the push brings a later copy: its
  // register reaches the linked tills with it.
  std::vector<std::string> customers;
  json::Array copies;
  for (const auto& c : bundle.customers) {
    copies.push_back(json::Value(json::Object{{"id", json::Value(c.id)}, {"at", json::Value(c.updated_at)}}));
  }
  if (!copies.empty()) {
    auto fresh = conn.query_column<std::string>(
        "SELECT json_extract(c.value, '$.id') FROM json_each(?1) c LEFT JOIN customers h ON h.id = "
        "json_extract(c.value, '$.id') WHERE h.id IS NULL OR " +
            db::weigh_stamps("json_extract(c.value, '$.at')", ">", "h.updated_at"),
        json::to_json(json::Value(std::move(copies))));
    if (!fresh) return err("Failed to read the held customers: " + fresh.error().text());
    ids.customers = std::move(fresh).value();
  }
  return ids;
}

Status pass_on_ledger_rows(db::Database& db, const full_sync::LedgerRowIds& ids) {
  // A slice of the ids of each list, the customers going with the first.
  const auto slice = [](const std::vector<std::string>& of, std::size_t from) {
    if (from >= of.size()) return std::vector<std::string>{};
    const auto first = of.begin() + static_cast<std::ptrdiff_t>(from);
    return std::vector<std::string>(first, first + static_cast<std::ptrdiff_t>(
                                                       std::min(kPassedOnLedgerRows, of.size() - from)));
  };
  const std::size_t most = std::max({ids.credit.size(), ids.points.size(), ids.customers.size()});
  for (std::size_t from = 0; from < most; from += kPassedOnLedgerRows) {
    const full_sync::LedgerRowIds some{slice(ids.credit, from), slice(ids.points, from), slice(ids.customers, from)};
    Status logged = db.run([&](db::LockedConnection& conn) -> Status {
      if (!conn->commit_hooks()) return {};
      auto tx = conn->immediate_transaction();
      if (!tx) return err(tx.error().text());
      const full_sync::FullSyncBundle rows = TRY(full_sync::export_ledger_rows(*conn, some));
      if (auto entry = ledger_rows_entry(rows)) TRY(log_with_commit(*conn, *entry, LoggedRows::passed_on));
      if (auto done = tx->commit(); !done) return err(done.error().text());
      return {};
    });
    if (!logged) return logged;
  }
  return {};
}

}  // namespace tavolyn::sync
