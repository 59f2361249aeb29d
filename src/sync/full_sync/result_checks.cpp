#include "sync/full_sync/result_checks.hpp"

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "models/row.hpp"
#include "records/money.hpp"
#include "records/orders/totals.hpp"
#include "sync/full_sync/push_screens.hpp"

namespace tavolyn::sync::full_sync {
namespace {

// An order's head as the rules read it.
struct OrderHead {
  std::string source;
  std::optional<std::string> order_number;
  std::optional<std::string> terminal_id;
  std::optional<std::string> created_at;
  std::string status;
  double grand_total = 0;
};
constexpr auto json_record(std::type_identity<OrderHead>) {
  using R = OrderHead;
  return json::record<R>("OrderHead", models::column("source", &R::source),
                         models::column("order_number", &R::order_number),
                         models::column("terminal_id", &R::terminal_id), models::column("created_at", &R::created_at),
                         models::column("status", &R::status), models::column("grand_total", &R::grand_total));
}

constexpr std::string_view kHead =
    "SELECT COALESCE(source, 'pos') AS source, order_number, terminal_id, created_at, COALESCE(status, '') AS status, "
    "COALESCE(grand_total, 0) AS grand_total FROM orders WHERE id = ?1";

// What an order's money is made of, so that a change that moved any of it
// shows: each payment's and refund's id, status and amount.
constexpr std::string_view kMoney =
    "SELECT COALESCE(group_concat(row, ';'), '') FROM (SELECT 'p|' || id || '|' || status || '|' || amount AS row "
    "FROM payments WHERE order_id = ?1 UNION ALL SELECT 'r|' || id || '|' || status || '|' || amount "
    "FROM payment_refunds WHERE order_id = ?1 ORDER BY 1)";

// One till's completed payments on an order; `till` empty for those that
// name none.
struct TillTakings {
  std::string till;
  double paid = 0;
};
constexpr auto json_record(std::type_identity<TillTakings>) {
  using R = TillTakings;
  return json::record<R>("TillTakings", models::column("till", &R::till), models::column("paid", &R::paid));
}

// A payment of the order, or one that a refund of the order names, with
// what its completed refunds give back.
struct RefundedPayment {
  std::string id;
  std::string status;
  double amount = 0;
  double refunded = 0;
};
constexpr auto json_record(std::type_identity<RefundedPayment>) {
  using R = RefundedPayment;
  return json::record<R>("RefundedPayment", models::column("id", &R::id), models::column("status", &R::status),
                         models::column("amount", &R::amount), models::column("refunded", &R::refunded));
}

constexpr std::string_view kRefundedPayments =
    "SELECT p.id AS id, p.status AS status, p.amount AS amount, "
    "COALESCE((SELECT SUM(r.amount) FROM payment_refunds r WHERE r.original_payment_id = p.id "
    "AND r.status = 'completed'), 0) AS refunded FROM payments p WHERE p.id IN "
    "(SELECT id FROM payments WHERE order_id = ?1 UNION SELECT original_payment_id FROM payment_refunds "
    "WHERE order_id = ?1) ORDER BY p.id";

Result<std::optional<OrderHead>> head_of(db::Connection& conn, const std::string& id) {
  auto rows = conn.query_map(kHead, models::RowReader<OrderHead>{}, id);
  if (!rows) return err(rows.error().text());
  if (rows->empty()) return std::optional<OrderHead>();
  return std::optional<OrderHead>(std::move(rows->front()));
}

Result<std::string> money_of(db::Connection& conn, const std::string& id) {
  auto money = conn.query_one<std::string>(kMoney, id);
  if (!money) return err(money.error().text());
  return std::move(money).value();
}

std::string text_or_null(const std::optional<std::string>& value) { return value.value_or("null"); }

// Two creation times that read as the same instant are the same, whatever
// their form.
Result<bool> same_instant(db::Connection& conn, const std::optional<std::string>& a,
                          const std::optional<std::string>& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  auto same = conn.query_one<std::int64_t>("SELECT COALESCE(julianday(?1) = julianday(?2), 0)", *a, *b);
  if (!same) return err(same.error().text());
  return *same != 0;
}

Status kept_as_created(db::Connection& conn, const std::string& id, const NotedOrder& was, const OrderHead& now) {
  std::optional<std::string> why;
  const auto differs = [&](std::string_view field, const std::optional<std::string>& then,
                           const std::optional<std::string>& after) {
    if (!why && then != after) {
      why = std::string(field) + " " + text_or_null(after) + " is not the " + text_or_null(then) +
            " it was created with";
    }
  };
  differs("source", was.source, now.source);
  differs("orderNumber", was.order_number, now.order_number);
  differs("terminalId", was.terminal_id, now.terminal_id);
  if (!why && !TRY(same_instant(conn, was.created_at, now.created_at))) {
    why = "createdAt " + text_or_null(now.created_at) + " is not the " + text_or_null(was.created_at) +
          " it was created with";
  }
  if (!why) return {};
  return err(refusal_text("order", id, "source, number, terminal and creation time stay as created: " + *why));
}

// The bill the orders family makes of what the order holds, worked out and
// undone: nothing of it stays.
Result<double> bill_of_lines(db::Connection& conn, const std::string& id, SystemTime now) {
  const db::ReceivedWrites received(conn);
  auto trial = conn.savepoint("bill_of_lines");
  if (!trial) return err(trial.error().text());
  Status billed = orders::recalculate_order_totals_in_tx(conn, id, now);
  auto total = billed ? conn.query_one<double>("SELECT COALESCE(grand_total, 0) FROM orders WHERE id = ?1", id)
                      : db::DbResult<double>(0.0);
  if (auto undone = trial->rollback(); !undone) return err(undone.error().text());
  if (!billed) return err(billed.error());
  if (!total) return err(total.error().text());
  return *total;
}

Status bill_of_its_lines(db::Connection& conn, const std::string& id, const OrderHead& head, SystemTime now) {
  const double billed = TRY(bill_of_lines(conn, id, now));
  if (commands::to_paise(billed) == commands::to_paise(head.grand_total)) return {};
  return err(refusal_text("order", id,
                          "grandTotal " + commands::money_text(head.grand_total) + " is not the bill of its lines (" +
                              commands::money_text(billed) + ")"));
}

// Rule 2's one exception: an order merged away into another, by this
// change or before it.
Result<bool> merged_away(db::Connection& conn, const std::string& id, const NotedOrder& was, const OrderHead& now,
                         const NotedOrders& noted) {
  if (now.status != "cancelled" || !was.held ||
      commands::to_paise(now.grand_total) != commands::to_paise(was.grand_total)) {
    return false;
  }
  if (was.lines.empty() && was.status != "cancelled") return false;
  std::vector<std::string> others;
  for (const auto& [other, _] : noted) {
    if (other != id) others.push_back(other);
  }
  auto left = conn.query_one<std::int64_t>(
      "SELECT (SELECT COUNT(*) FROM order_items WHERE order_id = ?1) = 0 AND (SELECT COUNT(*) FROM order_items "
      "WHERE id IN (SELECT value FROM json_each(?2)) AND order_id IN (SELECT value FROM json_each(?3))) = "
      "json_array_length(?2)",
      id, json::to_json(was.lines), json::to_json(others));
  if (!left) return err(left.error().text());
  return *left != 0;
}

Status tills_within_bill(db::Connection& conn, const std::string& id, const OrderHead& head) {
  auto takings = conn.query_map(
      "SELECT COALESCE(terminal_id, '') AS till, SUM(amount) AS paid FROM payments WHERE order_id = ?1 "
      "AND status = 'completed' GROUP BY COALESCE(terminal_id, '') ORDER BY 1",
      models::RowReader<TillTakings>{}, id);
  if (!takings) return err(takings.error().text());
  for (const auto& t : *takings) {
    if (commands::to_paise(t.paid) <= commands::to_paise(head.grand_total)) continue;
    const std::string whose = t.till.empty() ? "the payments naming no till come to "
                                             : "till " + t.till + "'s come to ";
    return err(refusal_text("order", id,
                            "each till's payments stay within the bill: " + whose + commands::money_text(t.paid) +
                                " on a bill of " + commands::money_text(head.grand_total)));
  }
  return {};
}

Result<std::vector<RefundedPayment>> refunded_payments(db::Connection& conn, const std::string& id) {
  auto rows = conn.query_map(kRefundedPayments, models::RowReader<RefundedPayment>{}, id);
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

Status refunds_within_payments(const std::vector<RefundedPayment>& payments) {
  for (const auto& p : payments) {
    if (commands::to_paise(p.refunded) <= commands::to_paise(p.amount)) continue;
    return err(refusal_text("payment", p.id,
                            "refunds stay within their payment: " + commands::money_text(p.refunded) +
                                " refunded of " + commands::money_text(p.amount)));
  }
  return {};
}

Status cancelled_with_refunds(const std::string& id, const NotedOrder& was, const std::string& money_after,
                              const std::vector<RefundedPayment>& payments) {
  const bool cancelled_now = !(was.held && was.status == "cancelled");
  const bool refunds_due = cancelled_now ? was.had_completed_payments : money_after != was.money;
  for (const auto& p : payments) {
    const bool unrefunded = commands::to_paise(p.refunded) < commands::to_paise(p.amount);
    if (p.status != "completed" && !(refunds_due && unrefunded)) continue;
    return err(refusal_text("order", id,
                            "a paid order is cancelled only with its refunds: payment " + p.id + " of " +
                                commands::money_text(p.amount) + " is refunded " + commands::money_text(p.refunded)));
  }
  return {};
}

template <class R, class Id>
void add_ids(std::set<std::string>& out, const std::vector<R>& rows, Id id_of) {
  for (const auto& row : rows) {
    const std::string& id = id_of(row);
    if (!id.empty()) out.insert(id);
  }
}

// The stored order of each row of `table` whose id `ids` names.
Status add_stored_owners(db::Connection& conn, std::set<std::string>& out, std::string_view sql,
                         const std::vector<std::string>& ids) {
  if (ids.empty()) return {};
  auto owners = conn.query_column<std::string>(sql, json::to_json(ids));
  if (!owners) return err(owners.error().text());
  out.insert(owners->begin(), owners->end());
  return {};
}

template <class R, class Id>
std::vector<std::string> ids_of(const std::vector<R>& rows, Id id_of) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(id_of(row));
  return ids;
}

}  // namespace

Result<std::set<std::string>> orders_of_rows(db::Connection& conn, const FullSyncBundle& b) {
  std::set<std::string> out;
  add_ids(out, b.orders, [](const auto& r) -> const std::string& { return r.id; });
  add_ids(out, b.order_items, [](const auto& r) -> const std::string& { return r.order_id; });
  add_ids(out, b.kots, [](const auto& r) -> const std::string& { return r.order_id; });
  add_ids(out, b.payments, [](const auto& r) -> const std::string& { return r.order_id; });
  add_ids(out, b.payment_refunds, [](const auto& r) -> const std::string& { return r.order_id; });
  add_ids(out, b.credit_notes, [](const auto& r) -> const std::string& { return r.original_order_id; });
  add_ids(out, b.order_tax_breakdowns, [](const auto& r) -> const std::string& { return r.order_id; });
  add_ids(out, b.order_cancellations, [](const auto& r) -> const std::string& { return r.order_id; });
  add_ids(out, b.kot_cancellations, [](const auto& r) -> const std::string& { return r.order_id; });
  add_ids(out, b.aggregator_orders, [](const auto& r) -> const std::string& { return r.order_id; });
  const auto id = [](const auto& r) -> const std::string& { return r.id; };
  TRY(add_stored_owners(conn, out,
                        "SELECT order_id FROM order_items WHERE id IN (SELECT value FROM json_each(?1))",
                        ids_of(b.order_items, id)));
  TRY(add_stored_owners(conn, out,
                        "SELECT i.order_id FROM order_items i WHERE i.id IN (SELECT a.order_item_id FROM "
                        "order_item_addons a WHERE a.id IN (SELECT value FROM json_each(?1)))",
                        ids_of(b.order_item_addons, id)));
  TRY(add_stored_owners(conn, out,
                        "SELECT order_id FROM order_items WHERE id IN (SELECT value FROM json_each(?1))",
                        ids_of(b.order_item_addons, [](const auto& a) -> const std::string& { return a.order_item_id; })));
  TRY(add_stored_owners(conn, out, "SELECT order_id FROM kots WHERE id IN (SELECT value FROM json_each(?1))",
                        ids_of(b.kots, id)));
  TRY(add_stored_owners(conn, out, "SELECT order_id FROM payments WHERE id IN (SELECT value FROM json_each(?1))",
                        ids_of(b.payments, id)));
  TRY(add_stored_owners(conn, out,
                        "SELECT order_id FROM payment_refunds WHERE id IN (SELECT value FROM json_each(?1))",
                        ids_of(b.payment_refunds, id)));
  TRY(add_stored_owners(conn, out,
                        "SELECT order_id FROM payments WHERE id IN (SELECT value FROM json_each(?1))",
                        ids_of(b.payment_refunds, [](const auto& r) -> const std::string& {
                          return r.original_payment_id;
                        })));
  TRY(add_stored_owners(conn, out,
                        "SELECT original_order_id FROM credit_notes WHERE id IN (SELECT value FROM json_each(?1))",
                        ids_of(b.credit_notes, id)));
  return out;
}

Result<NotedOrders> note_orders(db::Connection& conn, const std::set<std::string>& ids) {
  NotedOrders noted;
  for (const auto& id : ids) {
    NotedOrder& o = noted[id];
    const std::optional<OrderHead> head = TRY(head_of(conn, id));
    if (!head) continue;
    o.held = true;
    o.source = head->source;
    o.order_number = head->order_number;
    o.terminal_id = head->terminal_id;
    o.created_at = head->created_at;
    o.status = head->status;
    o.money = TRY(money_of(conn, id));
    o.grand_total = head->grand_total;
    auto lines = conn.query_column<std::string>("SELECT id FROM order_items WHERE order_id = ?1", id);
    if (!lines) return err(lines.error().text());
    o.lines = std::move(lines).value();
    auto completed = conn.query_one<std::int64_t>(
        "SELECT EXISTS (SELECT 1 FROM payments WHERE order_id = ?1 AND status = 'completed')", id);
    if (!completed) return err(completed.error().text());
    o.had_completed_payments = *completed != 0;
  }
  return noted;
}

Status judge_orders(db::Connection& conn, const NotedOrders& noted, SystemTime now) {
  for (const auto& [id, was] : noted) {
    const std::optional<OrderHead> head = TRY(head_of(conn, id));
    if (!head) continue;
    if (was.held) TRY(kept_as_created(conn, id, was, *head));
    if (!TRY(merged_away(conn, id, was, *head, noted))) TRY(bill_of_its_lines(conn, id, *head, now));
    TRY(tills_within_bill(conn, id, *head));
    const std::vector<RefundedPayment> payments = TRY(refunded_payments(conn, id));
    TRY(refunds_within_payments(payments));
    if (head->status != "cancelled") continue;
    const std::string money = TRY(money_of(conn, id));
    TRY(cancelled_with_refunds(id, was, money, payments));
  }
  return {};
}

}  // namespace tavolyn::sync::full_sync
