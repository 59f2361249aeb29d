#include "sync/full_sync/result_checks.hpp"

#include <algorithm>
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
  std::string id;
  std::string source;
  std::optional<std::string> order_number;
  std::optional<std::string> terminal_id;
  std::optional<std::string> created_at;
  std::string status;
  double grand_total = 0;
};
constexpr auto json_record(std::type_identity<OrderHead>) {
  using R = OrderHead;
  return json::record<R>("OrderHead", models::column("id", &R::id), models::column("source", &R::source),
                         models::column("order_number", &R::order_number),
                         models::column("terminal_id", &R::terminal_id), models::column("created_at", &R::created_at),
                         models::column("status", &R::status), models::column("grand_total", &R::grand_total));
}

// The orders are read a set at a time (a push's group, a change's orders),
// each look-up by their ids through the orders' key and the indexes on
// order_id: ?1 is the JSON list of the ids.
constexpr std::string_view kHeads =
    "SELECT id, COALESCE(source, 'pos') AS source, order_number, terminal_id, created_at, "
    "COALESCE(status, '') AS status, COALESCE(grand_total, 0) AS grand_total FROM orders "
    "WHERE id IN (SELECT value FROM json_each(?1))";

// What an order's money is made of, so that a change that moved any of it
// shows: each payment's and refund's id, status and amount, one row each
// (none where one of them is NULL).
struct MoneyRow {
  std::string order_id;
  std::optional<std::string> row;
  std::int64_t completed = 0;  // a completed payment
};
constexpr auto json_record(std::type_identity<MoneyRow>) {
  using R = MoneyRow;
  return json::record<R>("MoneyRow", models::column("order_id", &R::order_id), models::column("row", &R::row),
                         models::column("completed", &R::completed));
}
constexpr std::string_view kMoney =
    "SELECT order_id, 'p|' || id || '|' || status || '|' || amount AS row, "
    "COALESCE(status = 'completed', 0) AS completed FROM payments WHERE order_id IN (SELECT value FROM json_each(?1)) "
    "UNION ALL SELECT order_id, 'r|' || id || '|' || status || '|' || amount, 0 FROM payment_refunds "
    "WHERE order_id IN (SELECT value FROM json_each(?1))";

struct OrderLine {
  std::string order_id;
  std::string id;
};
constexpr auto json_record(std::type_identity<OrderLine>) {
  using R = OrderLine;
  return json::record<R>("OrderLine", models::column("order_id", &R::order_id), models::column("id", &R::id));
}
constexpr std::string_view kLines =
    "SELECT order_id, id FROM order_items WHERE order_id IN (SELECT value FROM json_each(?1))";

// One till's completed payments on an order; `till` empty for those that
// name none.
struct TillTakings {
  std::string order_id;
  std::string till;
  double paid = 0;
};
constexpr auto json_record(std::type_identity<TillTakings>) {
  using R = TillTakings;
  return json::record<R>("TillTakings", models::column("order_id", &R::order_id), models::column("till", &R::till),
                         models::column("paid", &R::paid));
}

// A payment of the order, or one that a refund of the order names, with
// what its completed refunds give back.
struct RefundedPayment {
  std::string order_id;
  std::string id;
  std::string status;
  double amount = 0;
  double refunded = 0;
};
constexpr auto json_record(std::type_identity<RefundedPayment>) {
  using R = RefundedPayment;
  return json::record<R>("RefundedPayment", models::column("order_id", &R::order_id), models::column("id", &R::id),
                         models::column("status", &R::status),
                         models::column("amount", &R::amount), models::column("refunded", &R::refunded));
}

constexpr std::string_view kTakings =
    "SELECT order_id, COALESCE(terminal_id, '') AS till, SUM(amount) AS paid FROM payments "
    "WHERE order_id IN (SELECT value FROM json_each(?1)) AND status = 'completed' "
    "GROUP BY order_id, COALESCE(terminal_id, '') ORDER BY 1, 2";

// An order's payments, and those its refunds name.
constexpr std::string_view kRefundedPayments =
    "WITH named(order_id, payment_id) AS (SELECT order_id, id FROM payments "
    "WHERE order_id IN (SELECT value FROM json_each(?1)) UNION SELECT order_id, original_payment_id "
    "FROM payment_refunds WHERE order_id IN (SELECT value FROM json_each(?1))) "
    "SELECT n.order_id AS order_id, p.id AS id, p.status AS status, p.amount AS amount, "
    "COALESCE((SELECT SUM(r.amount) FROM payment_refunds r WHERE r.original_payment_id = p.id "
    "AND r.status = 'completed'), 0) AS refunded FROM named n JOIN payments p ON p.id = n.payment_id "
    "ORDER BY 1, 2";

std::string ids_json(const NotedOrders& orders) {
  std::vector<std::string> ids;
  ids.reserve(orders.size());
  for (const auto& [id, _] : orders) ids.push_back(id);
  return json::to_json(ids);
}

Result<std::map<std::string, OrderHead>> heads_of(db::Connection& conn, const std::string& ids) {
  auto rows = conn.query_map(kHeads, models::RowReader<OrderHead>{}, ids);
  if (!rows) return err(rows.error().text());
  std::map<std::string, OrderHead> heads;
  for (auto& h : *rows) heads.emplace(h.id, std::move(h));
  return heads;
}

// Each order's money as one text: its rows in order, apart by ';'.
struct Money {
  std::map<std::string, std::string> text;
  std::set<std::string> with_completed_payments;
};
Result<Money> money_of(db::Connection& conn, const std::string& ids) {
  auto rows = conn.query_map(kMoney, models::RowReader<MoneyRow>{}, ids);
  if (!rows) return err(rows.error().text());
  std::map<std::string, std::vector<std::string>> parts;
  Money money;
  for (auto& r : *rows) {
    if (r.completed != 0) money.with_completed_payments.insert(r.order_id);
    if (r.row) parts[r.order_id].push_back(std::move(*r.row));
  }
  for (auto& [order, texts] : parts) {
    std::sort(texts.begin(), texts.end());
    std::string& text = money.text[order];
    for (const auto& t : texts) {
      if (!text.empty()) text += ';';
      text += t;
    }
  }
  return money;
}

template <class R>
Result<std::map<std::string, std::vector<R>>> by_order(db::Connection& conn, std::string_view sql,
                                                       const std::string& ids) {
  auto rows = conn.query_map(sql, models::RowReader<R>{}, ids);
  if (!rows) return err(rows.error().text());
  std::map<std::string, std::vector<R>> out;
  for (auto& r : *rows) out[r.order_id].push_back(std::move(r));
  return out;
}

template <class R>
const std::vector<R>& rows_of(const std::map<std::string, std::vector<R>>& rows, const std::string& id) {
  static const std::vector<R> none;
  auto found = rows.find(id);
  return found == rows.end() ? none : found->second;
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

// The bill the orders family makes of what the order holds, worked out
// with nothing written.
Status bill_of_its_lines(db::Connection& conn, const std::string& id, const OrderHead& head) {
  const double billed = TRY(orders::bill_in_tx(conn, id));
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

Status tills_within_bill(const std::string& id, const OrderHead& head, const std::vector<TillTakings>& takings) {
  for (const auto& t : takings) {
    if (commands::to_paise(t.paid) <= commands::to_paise(head.grand_total)) continue;
    const std::string whose = t.till.empty() ? "the payments naming no till come to "
                                             : "till " + t.till + "'s come to ";
    return err(refusal_text("order", id,
                            "each till's payments stay within the bill: " + whose + commands::money_text(t.paid) +
                                " on a bill of " + commands::money_text(head.grand_total)));
  }
  return {};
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
  for (const auto& id : ids) noted[id];
  if (noted.empty()) return noted;
  const std::string list = ids_json(noted);
  const auto heads = TRY(heads_of(conn, list));
  const Money money = TRY(money_of(conn, list));
  auto lines = TRY(by_order<OrderLine>(conn, kLines, list));
  for (const auto& [id, head] : heads) {
    NotedOrder& o = noted[id];
    o.held = true;
    o.source = head.source;
    o.order_number = head.order_number;
    o.terminal_id = head.terminal_id;
    o.created_at = head.created_at;
    o.status = head.status;
    if (auto m = money.text.find(id); m != money.text.end()) o.money = m->second;
    o.grand_total = head.grand_total;
    for (auto& line : lines[id]) o.lines.push_back(std::move(line.id));
    o.had_completed_payments = money.with_completed_payments.contains(id);
  }
  return noted;
}

Status judge_orders(db::Connection& conn, const NotedOrders& noted) {
  if (noted.empty()) return {};
  const std::string list = ids_json(noted);
  const auto heads = TRY(heads_of(conn, list));
  const auto takings = TRY(by_order<TillTakings>(conn, kTakings, list));
  const auto refunded = TRY(by_order<RefundedPayment>(conn, kRefundedPayments, list));
  std::optional<Money> money;
  for (const auto& [id, was] : noted) {
    const auto found = heads.find(id);
    if (found == heads.end()) continue;
    const OrderHead& head = found->second;
    if (was.held) TRY(kept_as_created(conn, id, was, head));
    if (!TRY(merged_away(conn, id, was, head, noted))) TRY(bill_of_its_lines(conn, id, head));
    TRY(tills_within_bill(id, head, rows_of(takings, id)));
    const std::vector<RefundedPayment>& payments = rows_of(refunded, id);
    TRY(refunds_within_payments(payments));
    if (head.status != "cancelled") continue;
    if (!money) money = TRY(money_of(conn, list));
    const auto after = money->text.find(id);
    TRY(cancelled_with_refunds(id, was, after == money->text.end() ? std::string() : after->second, payments));
  }
  return {};
}

}  // namespace tavolyn::sync::full_sync
