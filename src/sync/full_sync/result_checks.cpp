/*
 * Judges what received rows left in the database by holding it against what was noted before they
 * were applied. For orders, orders_of_rows finds those touched, note_orders records them before
 * the import and judge_orders compares afterwards; note_ledgers and judge_ledgers do the same for
 * credit, points and coupon uses. The notes are the only link between the two halves, so both must
 * run on the same connection with the import between them. The first broken rule comes back as an
 * error with the refusal text, and a failed query comes back as an error too. Amounts are compared
 * in paise, so that floating-point noise is not taken for a change.
 */
#include "sync/full_sync/result_checks.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "models/row.hpp"
#include "records/coupons/coupon_rules.hpp"
#include "records/credit/ledger_rules.hpp"
#include "records/kots/kot_rules.hpp"
#include "records/loyalty/ledger_rules.hpp"
#include "records/loyalty/points_store.hpp"
#include "records/money.hpp"
#include "records/orders/order_rules.hpp"
#include "records/orders/order_store.hpp"
#include "records/orders/totals.hpp"
#include "records/payments/payment_rules.hpp"
#include "records/payments/payment_store.hpp"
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
// The names listed here are the column aliases of kHeads; an alias changed in the query has to
// change here as well.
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
  // SQLite's || gives NULL as soon as one operand is NULL, which is why the text may be missing;
  // money_of then leaves the row out of the order's text.
  std::optional<std::string> row;
  std::int64_t completed = 0;  // a completed payment
};
constexpr auto json_record(std::type_identity<MoneyRow>) {
  using R = MoneyRow;
  return json::record<R>("MoneyRow", models::column("order_id", &R::order_id), models::column("row", &R::row),
                         models::column("completed", &R::completed));
}
// A completed payment P1 of 250 reads 'p|P1|completed|250.0'. The leading letter keeps a payment
// and a refund with the same id apart, and money_of uses it to pick out the refunds. The second
// SELECT gives its columns by position, so its order must follow the first one's; its constant 0
// says that a refund is never a completed payment.
constexpr std::string_view kMoney =
    "SELECT order_id, 'p|' || id || '|' || status || '|' || amount AS row, "
    "COALESCE(status = 'completed', 0) AS completed FROM payments WHERE order_id IN (SELECT value FROM json_each(?1)) "
    "UNION ALL SELECT order_id, 'r|' || id || '|' || status || '|' || amount, 0 FROM payment_refunds "
    "WHERE order_id IN (SELECT value FROM json_each(?1))";

// Serves for an order's lines and for its tickets alike: kLines and kKots both select an order and
// an id.
struct OrderLine {
  std::string order_id;
  std::string id;
};
constexpr auto json_record(std::type_identity<OrderLine>) {
  using R = OrderLine;
  return json::record<R>("OrderLine", models::column("order_id", &R::order_id), models::column("id", &R::id));
}
// Read after the change only, where judge_orders needs just the number of lines; note_orders takes
// its lines from kLineTickets.
constexpr std::string_view kLines =
    "SELECT order_id, id FROM order_items WHERE order_id IN (SELECT value FROM json_each(?1))";
constexpr std::string_view kKots = "SELECT order_id, id FROM kots WHERE order_id IN (SELECT value FROM json_each(?1))";

// A line of the order, with a ticket it is on (none where it is on none),
// one row per ticket: read in one look-up with the lines.
struct LineTicket {
  std::string order_id;
  std::string line;
  std::optional<std::string> kot;
};
constexpr auto json_record(std::type_identity<LineTicket>) {
  using R = LineTicket;
  return json::record<R>("LineTicket", models::column("order_id", &R::order_id), models::column("line", &R::line),
                         models::column("kot", &R::kot));
}
// The LEFT JOIN keeps a line that is on no ticket, with a NULL kot. ORDER BY i.rowid puts the rows
// of one line next to each other, and note_orders relies on that: it drops repeats by looking only
// at the last line it added.
constexpr std::string_view kLineTickets =
    "SELECT i.order_id AS order_id, i.id AS line, ki.kot_id AS kot FROM order_items i LEFT JOIN kot_items ki "
    "ON ki.order_item_id = i.id WHERE i.order_id IN (SELECT value FROM json_each(?1)) ORDER BY i.rowid";

// A tax row of the order, as the rule reads it.
struct TaxRow {
  std::string order_id;
  std::string component_code;
  double rate = 0;
  double taxable_amount = 0;
  double tax_amount = 0;
};
constexpr auto json_record(std::type_identity<TaxRow>) {
  using R = TaxRow;
  return json::record<R>("TaxRow", models::column("order_id", &R::order_id),
                         models::column("component_code", &R::component_code), models::column("rate", &R::rate),
                         models::column("taxable_amount", &R::taxable_amount),
                         models::column("tax_amount", &R::tax_amount));
}
// The fixed order matters, since tax_text joins the rows as they come: without it the same rows
// could give two different texts before and after the change.
constexpr std::string_view kTaxRows =
    "SELECT order_id, COALESCE(component_code, '') AS component_code, COALESCE(rate, 0) AS rate, "
    "COALESCE(taxable_amount, 0) AS taxable_amount, COALESCE(tax_amount, 0) AS tax_amount FROM order_tax_breakdown "
    "WHERE order_id IN (SELECT value FROM json_each(?1)) ORDER BY order_id, component_code, rowid";

// An order's tax rows as one text, so that a change that wrote any of them shows.
std::string tax_text(const std::vector<TaxRow>& rows) {
  // Each figure goes in as a whole number of hundredths, the rate too, so equal values give equal
  // text. A row with code A, rate 2.5, taxable amount 100 and tax 2.5 adds "A|250|10000|250;". An
  // order without tax rows gives an empty text.
  std::string text;
  for (const auto& r : rows) {
    text += r.component_code + '|' + std::to_string(commands::to_paise(r.rate)) + '|' +
            std::to_string(commands::to_paise(r.taxable_amount)) + '|' +
            std::to_string(commands::to_paise(r.tax_amount)) + ';';
  }
  return text;
}

// A ticket where it stands now, as the move rule reads it.
struct KotPlace {
  std::string id;
  std::string order_id;
};
constexpr auto json_record(std::type_identity<KotPlace>) {
  using R = KotPlace;
  return json::record<R>("KotPlace", models::column("id", &R::id), models::column("order_id", &R::order_id));
}

// One till's completed payments on an order; `till` empty for those that
// name none.
struct TillTakings {
  // A NULL terminal and an empty one fall into the same group in kTakings, so an order has at most
  // one row with an empty till.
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
  // The order this row was looked up for, which need not be the payment's own: a refund of order B
  // that names a payment of order A brings that payment up under B as well.
  std::string order_id;
  std::string id;
  std::string status;
  double amount = 0;
  double refunded = 0;
  double paid_back = 0;  // what those refunds paid back, their round-offs with them
};
constexpr auto json_record(std::type_identity<RefundedPayment>) {
  using R = RefundedPayment;
  return json::record<R>("RefundedPayment", models::column("order_id", &R::order_id), models::column("id", &R::id),
                         models::column("status", &R::status),
                         models::column("amount", &R::amount), models::column("refunded", &R::refunded),
                         models::column("paid_back", &R::paid_back));
}

// A refund of the order, or of one of its payments, as the refund rule
// reads it.
struct OrderRefund {
  // The order the refund was looked up for. A refund stored under B for a payment of A appears
  // once under each, when both are asked for.
  std::string order_id;
  std::string id;
  std::string original_payment_id;
  std::string refund_method;
  double amount = 0;
  double round_off = 0;
};
constexpr auto json_record(std::type_identity<OrderRefund>) {
  using R = OrderRefund;
  return json::record<R>("OrderRefund", models::column("order_id", &R::order_id), models::column("id", &R::id),
                         models::column("original_payment_id", &R::original_payment_id),
                         models::column("refund_method", &R::refund_method), models::column("amount", &R::amount),
                         models::column("round_off", &R::round_off));
}
// Refunds are reached in two ways, by their own order_id and through the payment they name. UNION,
// unlike UNION ALL, drops the pair that both ways find, so a refund is listed once per order. Its
// status is not asked about here, so a refund that is not completed is listed too.
constexpr std::string_view kRefunds =
    "SELECT n.order_id AS order_id, r.id AS id, r.original_payment_id AS original_payment_id, "
    "COALESCE(r.refund_method, '') AS refund_method, COALESCE(r.amount, 0) AS amount, "
    "COALESCE(r.round_off, 0) AS round_off FROM (SELECT order_id, id FROM payment_refunds "
    "WHERE order_id IN (SELECT value FROM json_each(?1)) UNION SELECT p.order_id, r.id FROM payments p "
    "JOIN payment_refunds r ON r.original_payment_id = p.id WHERE p.order_id IN (SELECT value FROM json_each(?1))) n "
    "JOIN payment_refunds r ON r.id = n.id ORDER BY 1, 2";

// Only completed payments count, summed per till. tills_within_bill weighs each sum by itself, and
// judge_orders adds them up for what was paid on the order.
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
    "AND r.status = 'completed'), 0) AS refunded, COALESCE((SELECT SUM(" TAVOLYN_REFUND_PAID_BACK("r.") ") FROM "
    "payment_refunds r WHERE r.original_payment_id = p.id AND r.status = 'completed'), 0) AS paid_back "
    "FROM named n JOIN payments p ON p.id = n.payment_id ORDER BY 1, 2";

// The ids go in as one bound JSON text, so each query keeps a fixed form and a single parameter
// however many orders there are.
std::string ids_json(const NotedOrders& orders) {
  std::vector<std::string> ids;
  ids.reserve(orders.size());
  for (const auto& [id, _] : orders) ids.push_back(id);
  return json::to_json(ids);
}

// An order that is not stored has no entry in the result. note_orders reads that as new to this
// database, and judge_orders passes such an order by.
Result<std::map<std::string, OrderHead>> heads_of(db::Connection& conn, const std::string& ids) {
  auto rows = conn.query_map(kHeads, models::RowReader<OrderHead>{}, ids);
  if (!rows) return err(rows.error().text());
  std::map<std::string, OrderHead> heads;
  // The key is copied from h.id before h is moved from: emplace takes both by reference and the
  // pair builds its first member first.
  for (auto& h : *rows) heads.emplace(h.id, std::move(h));
  return heads;
}

// Each order's money as one text: its rows in order, apart by ';'.
struct Money {
  std::map<std::string, std::string> text;
  std::set<std::string> with_completed_payments;
  std::map<std::string, std::vector<std::string>> refunds;  // the ids of each order's refunds
};
// Turns the money rows into one comparable text per order and, on the way, collects which orders
// have a completed payment and the ids of their refunds. An order with no usable row has no entry
// in text, which callers treat as an empty text.
Result<Money> money_of(db::Connection& conn, const std::string& ids) {
  auto rows = conn.query_map(kMoney, models::RowReader<MoneyRow>{}, ids);
  if (!rows) return err(rows.error().text());
  std::map<std::string, std::vector<std::string>> parts;
  Money money;
  for (auto& r : *rows) {
    // Counted before the missing-text check below, so a completed payment without an amount still
    // marks its order as having been paid on.
    if (r.completed != 0) money.with_completed_payments.insert(r.order_id);
    if (!r.row) continue;
    // Cuts the id out from between the first two bars: in 'r|R7|completed|50.0' the search from
    // position 2 finds the bar at 4, and the 2 characters from position 2 are "R7". This has to
    // come before the text is moved away on the next line.
    if (r.row->starts_with("r|")) money.refunds[r.order_id].push_back(r.row->substr(2, r.row->find('|', 2) - 2));
    parts[r.order_id].push_back(std::move(*r.row));
  }
  for (auto& [order, texts] : parts) {
    // kMoney has no ORDER BY, so the rows may come in another order after the import. Sorted, the
    // same rows give the same text, and only a real difference shows as moved money.
    std::sort(texts.begin(), texts.end());
    std::string& text = money.text[order];
    for (const auto& t : texts) {
      if (!text.empty()) text += ';';
      text += t;
    }
  }
  return money;
}

// Groups a query's rows under their order_id, so R needs such a member. Within one order the rows
// keep the query's order, which tax_text and the ticket handling in note_orders depend on. Orders
// without rows get no entry; read them through rows_of.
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
  // One shared empty list per row type stands in for an order without rows, so a reference can be
  // returned in both cases. A reference to a found list lives only as long as the map it came
  // from.
  static const std::vector<R> none;
  auto found = rows.find(id);
  return found == rows.end() ? none : found->second;
}

std::string text_or_null(const std::optional<std::string>& value) { return value.value_or("null"); }

// Two creation times that read as the same instant are the same, whatever
// their form.
Result<bool> same_instant(db::Connection& conn, const std::optional<std::string>& a,
                          const std::optional<std::string>& b) {
  // Equal texts, or two missing ones, need no query; a time on one side only is a difference.
  if (a == b) return true;
  if (!a || !b) return false;
  // julianday takes the offset into account, so 10:00+05:30 and 04:30Z on the same day are equal.
  // For text it cannot read it gives NULL, which COALESCE turns into 0: two unlike texts that are
  // not both times count as different.
  auto same = conn.query_one<std::int64_t>("SELECT COALESCE(julianday(?1) = julianday(?2), 0)", *a, *b);
  if (!same) return err(same.error().text());
  return *same != 0;
}

// Compares the four things that are fixed at creation and names the first that differs. Only the
// creation time may change its written form. The source is read through kHeads before and after,
// where a missing one reads as 'pos', so writing out 'pos' for a missing source is no difference.
Status kept_as_created(db::Connection& conn, const std::string& id, const NotedOrder& was, const OrderHead& now) {
  std::optional<std::string> why;
  const auto differs = [&](std::string_view field, const std::optional<std::string>& then,
                           const std::optional<std::string>& after) {
    // Once a reason is found the later fields are not compared, so the refusal names one field, in
    // the order of the calls below.
    if (!why && then != after) {
      why = std::string(field) + " " + text_or_null(after) + " is not the " + text_or_null(then) +
            " it was created with";
    }
  };
  differs("source", was.source, now.source);
  differs("orderNumber", was.order_number, now.order_number);
  differs("terminalId", was.terminal_id, now.terminal_id);
  // Asked last and only when the other fields agree, because it may cost a query.
  if (!why && !TRY(same_instant(conn, was.created_at, now.created_at))) {
    why = "createdAt " + text_or_null(now.created_at) + " is not the " + text_or_null(was.created_at) +
          " it was created with";
  }
  if (!why) return {};
  return err(refusal_text("order", id, "source, number, terminal and creation time stay as created: " + *why));
}

// Turns the answer of a rule into a status: no fault passes, and a fault becomes the refusal of
// the record named by kind and id.
Status refused_if(std::string_view kind, const std::string& id, const std::optional<std::string>& fault) {
  if (!fault) return {};
  return err(refusal_text(kind, id, *fault));
}

// Rule 2's one exception: an order merged away into another, by this
// change or before it.
Result<bool> merged_away(db::Connection& conn, const std::string& id, const NotedOrder& was, const OrderHead& now,
                         const NotedOrders& noted) {
  // A true result spares the order the bill and tax rules in judge_orders, so each condition here
  // has to be met. The first is that the order is cancelled now and was stored before the change.
  if (now.status != "cancelled" || !was.held) return false;
  // An order without lines had nothing to move into another, so cancelling it now is no merge. One
  // that was cancelled already may be an earlier merge, whose lines left back then.
  if (was.lines.empty() && was.status != "cancelled") return false;
  // Lines may only have gone to another order noted for this same change, since those are the ones
  // judge_orders looks at.
  std::vector<std::string> others;
  for (const auto& [other, _] : noted) {
    if (other != id) others.push_back(other);
  }
  if (commands::to_paise(now.grand_total) != commands::to_paise(was.grand_total)) {
    // Closed here by a merge made on a till that had not heard of what was
    // added to it here meanwhile: it keeps the bill it was closed at there,
    // and what was added here follows the merge onto the bill it went into
    // (import_sales.cpp). Once merged away, no change moves its bill.
    const bool open_here = (was.status == "active" || was.status == "held") && !was.had_completed_payments;
    // The bill may differ only where the order was still open here with nothing paid on it. An
    // order noted at 500 as active and now cancelled at 300 goes on to the next test; the same
    // order noted as cancelled at 500 fails here and is judged by the ordinary bill rule.
    if (!open_here || now.grand_total < 0) return false;
    // The target of the merge must be among the orders of this change, so that the bill which took
    // the lines is judged in the same pass.
    const auto into = TRY(orders::merged_into(conn, id));
    if (!into || std::find(others.begin(), others.end(), *into) == others.end()) return false;
  }
  // Two things must hold: no line is left on the order, and all the lines it had are now on the
  // other orders. With L1 and L2 noted and both found on order B, the count 2 equals the list's
  // length 2; had L2 been deleted, 1 would not equal 2. For an order noted without lines the
  // second test is 0 = 0 and only the first one decides.
  auto left = conn.query_one<std::int64_t>(
      "SELECT (SELECT COUNT(*) FROM order_items WHERE order_id = ?1) = 0 AND (SELECT COUNT(*) FROM order_items "
      "WHERE id IN (SELECT value FROM json_each(?2)) AND order_id IN (SELECT value FROM json_each(?3))) = "
      "json_array_length(?2)",
      id, json::to_json(was.lines), json::to_json(others));
  if (!left) return err(left.error().text());
  return *left != 0;
}

// Each till's takings are put to the rule separately. Tills that took 300 and 200 on a bill of 500
// are asked about as 300 and as 200; their sum is weighed in judge_orders, and only for a settled
// order.
Status tills_within_bill(const std::string& id, const OrderHead& head, const std::vector<TillTakings>& takings) {
  for (const auto& t : takings) {
    TRY(refused_if("order", id, payments::till_takings_fault(t.till, t.paid, head.grand_total)));
  }
  return {};
}

// The refusal names the payment and not the order, since the refunds of one payment may be stored
// under several orders.
Status refunds_within_payments(const std::vector<RefundedPayment>& payments) {
  for (const auto& p : payments) {
    TRY(refused_if("payment", p.id, payments::refunds_fault(p.refunded, p.paid_back, p.amount)));
  }
  return {};
}

// Each refund the change wrote pays back what its till would pay back of
// its payment, beside the payment's other refunds as they stand.
Status refunds_paid_back_as_tills_pay(db::Connection& conn, const NotedOrder& was,
                                      const std::vector<OrderRefund>& refunds) {
  for (const auto& r : refunds) {
    // A refund already noted on this order was there before the change and is passed over, so a
    // record from earlier does not block a later change.
    if (std::find(was.refunds.begin(), was.refunds.end(), r.id) != was.refunds.end()) continue;
    // Only the fields read by kRefunds are filled in; the rest of the model keeps its defaults. If
    // the rule comes to need another field, it has to be added to OrderRefund, to kRefunds and
    // here.
    models::PaymentRefund refund;
    refund.id = r.id;
    refund.original_payment_id = r.original_payment_id;
    refund.refund_method = r.refund_method;
    refund.amount = r.amount;
    refund.round_off = r.round_off;
    auto fault = payments::check_refund_paid_back(conn, refund);
    if (!fault) return err(fault.error().text());
    TRY(refused_if("payment_refund", r.id, *fault));
  }
  return {};
}

// Each ticket the order held before the change that the change left under
// another order moved there with its lines.
Status kots_moved_with_lines(db::Connection& conn, const NotedOrders& noted) {
  // Where each ticket stood before the change. Its keys are the ids asked for below, so the
  // look-up of a returned ticket in this map cannot fail.
  std::map<std::string, std::string> was;  // ticket -> order
  for (const auto& [order, o] : noted) {
    for (const auto& kot : o.kots) was.emplace(kot, order);
  }
  if (was.empty()) return {};
  std::vector<std::string> ids;
  for (const auto& [kot, _] : was) ids.push_back(kot);
  auto now = conn.query_map("SELECT id, order_id FROM kots WHERE id IN (SELECT value FROM json_each(?1)) ORDER BY id",
                            models::RowReader<KotPlace>{}, json::to_json(ids));
  if (!now) return err(now.error().text());
  for (const auto& kot : *now) {
    const std::string& from = was.at(kot.id);
    // A ticket still under its old order needs no check, and one that is no longer stored is not
    // among the rows at all. What remains has changed its order.
    if (kot.order_id == from) continue;
    // The rule is given the lines the old order had before the change; the stored lines of that
    // order no longer tell what belonged to it.
    auto fault = kots::check_moved_kot(conn, kot.id, noted.at(from).lines);
    if (!fault) return err(fault.error());
    TRY(refused_if("kot", kot.id, *fault));
  }
  return {};
}

// A ticket of one of the orders, and the live lines it holds.
struct HeldKot {
  std::string order_id;
  std::string id;
  std::string kot_number;
  std::string status;
  // Lines of quantity 0 are not counted, so a ticket whose lines were all taken down to 0 has no
  // live lines although its rows are still there.
  std::int64_t live_lines = 0;
};
constexpr auto json_record(std::type_identity<HeldKot>) {
  using R = HeldKot;
  return json::record<R>("HeldKot", models::column("order_id", &R::order_id), models::column("id", &R::id),
                         models::column("kot_number", &R::kot_number), models::column("status", &R::status),
                         models::column("live_lines", &R::live_lines));
}
// A ticket without a number is named by its id, so that the refusal can still point to it.
constexpr std::string_view kHeldKots =
    "SELECT k.order_id AS order_id, k.id AS id, COALESCE(k.kot_number, k.id) AS kot_number, "
    "COALESCE(k.status, '') AS status, (SELECT COUNT(*) FROM kot_items ki WHERE ki.kot_id = k.id AND "
    "ki.quantity > 0) AS live_lines FROM kots k WHERE k.order_id IN (SELECT value FROM json_each(?1)) ORDER BY 2";

// Each ticket of the orders that the change brought, or that held a line
// before it, still holds one while it is open for the kitchen: a ticket
// that an earlier release's status outran, or one an earlier store left
// empty, is none of the change's doing.
Status tickets_hold_their_lines(db::Connection& conn, const NotedOrders& noted, const std::string& ids) {
  // held has the tickets that were under these orders before, and with_lines those that had at
  // least one line on them, whatever its quantity.
  std::set<std::string> held, with_lines;
  for (const auto& [_, o] : noted) {
    held.insert(o.kots.begin(), o.kots.end());
    for (const auto& [line, kot] : o.line_tickets) with_lines.insert(kot);
  }
  for (const auto& [order, kots] : TRY(by_order<HeldKot>(conn, kHeldKots, ids))) {
    for (const auto& k : kots) {
      // Only a ticket that was here and already empty is passed over. With K1 and K2 noted and a
      // line only on K1, K2 is skipped; K1 is judged, and so is a K3 that was not noted.
      if (held.contains(k.id) && !with_lines.contains(k.id)) continue;
      TRY(refused_if("kot", k.id, kots::empty_kot_fault(k.kot_number, k.status, k.live_lines)));
    }
  }
  return {};
}

// Each line an order held before the change that the change left under no
// order went with its cancellation, as a till's commands take a line away.
Status lines_went_with_their_cancellations(db::Connection& conn, const NotedOrders& noted) {
  // The lines of all the noted orders are put together, because a line that moved from one order
  // to another is not gone.
  std::vector<std::string> held;
  for (const auto& [_, o] : noted) held.insert(held.end(), o.lines.begin(), o.lines.end());
  if (held.empty()) return {};
  // Selects the noted lines that no longer exist in order_items under any order; a line that
  // merely changed its order is not among them.
  auto gone = conn.query_column<std::string>(
      "SELECT value FROM json_each(?1) WHERE value NOT IN (SELECT id FROM order_items WHERE id IN (SELECT value "
      "FROM json_each(?1)))",
      json::to_json(held));
  if (!gone) return err(gone.error().text());
  for (const auto& line : *gone) {
    // The order that held the line is found by a search of the notes. The search always succeeds,
    // because the id came from these same lists, so the result can be used without a test.
    const auto order = std::find_if(noted.begin(), noted.end(), [&](const auto& o) {
      return std::find(o.second.lines.begin(), o.second.lines.end(), line) != o.second.lines.end();
    });
    // The tickets have to come from the notes: with the line deleted, its place on a ticket can no
    // longer be counted on to be in the database.
    std::vector<std::string> tickets;
    for (const auto& [on, kot] : order->second.line_tickets) {
      if (on == line) tickets.push_back(kot);
    }
    // Either of two records accounts for the missing line: a cancellation of the line itself,
    // whole or in part, or a cancellation of a ticket it was on. For a line that was on no ticket
    // the list is empty and only the first can apply.
    auto cancelled = conn.query_one<std::int64_t>(
        "SELECT EXISTS (SELECT 1 FROM order_cancellations WHERE order_item_id = ?1 AND cancel_type IN ('full_item', "
        "'partial_qty')) OR EXISTS (SELECT 1 FROM kot_cancellations WHERE kot_id IN (SELECT value FROM json_each(?2)))",
        line, json::to_json(tickets));
    if (!cancelled) return err(cancelled.error().text());
    TRY(refused_if("order", order->first, orders::line_gone_fault(line, *cancelled != 0)));
  }
  return {};
}

Status cancelled_with_refunds(const std::string& id, const NotedOrder& was, const std::string& money_after,
                              const std::vector<RefundedPayment>& payments) {
  // True for an order that this change cancelled and for one that arrived cancelled; false for one
  // that was stored here as cancelled before.
  const bool cancelled_now = !(was.held && was.status == "cancelled");
  // For a fresh cancellation, refunds are due if the order had completed payments before. For an
  // order cancelled earlier they are asked for only if this change moved its money, so an old
  // record that comes again unchanged is not refused for its past.
  const bool refunds_due = cancelled_now ? was.had_completed_payments : money_after != was.money;
  for (const auto& p : payments) {
    const bool unrefunded = commands::to_paise(p.refunded) < commands::to_paise(p.amount);
    // A payment still marked completed refuses the cancelled order in any case. One with another
    // status refuses it only when refunds are due and fall short: a payment of 500 with 300
    // refunded refuses a fresh cancellation of an order that had been paid on, but passes on an
    // order cancelled earlier whose money did not move.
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
    // An empty id names no order and would otherwise be noted as one.
    if (!id.empty()) out.insert(id);
  }
}

// The stored order of each row of `table` whose id `ids` names.
Status add_stored_owners(db::Connection& conn, std::set<std::string>& out, std::string_view sql,
                         const std::vector<std::string>& ids) {
  // Adds to the set the orders under which the rows are stored at the time of the call. They can
  // differ from the orders the received rows name, and both ends of a move have to be noted.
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

// Gathers the orders a bundle can affect: those its rows name and those under which the same rows
// are stored now. If line L1 is stored under A and arrives under B, its row gives B and the stored
// owner gives A. It must run before the import, for afterwards L1 is stored under B and A would go
// unnoticed.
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
  // An add-on carries its line and not its order, so the order is reached through the line, once
  // for the line the stored add-on is on and once, in the next query, for the line the received
  // one names.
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
  // A refund also affects the order of the payment it names, which may be another than the order
  // it is booked on; refunds_within_payments needs that order among the noted ones.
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
  // Creates an entry for each id, stored or not. An id that finds no row below keeps held unset,
  // and judge_orders takes that as an order the change brought.
  for (const auto& id : ids) noted[id];
  if (noted.empty()) return noted;
  const std::string list = ids_json(noted);
  const auto heads = TRY(heads_of(conn, list));
  const Money money = TRY(money_of(conn, list));
  // These two maps are not const, because the loop below moves their strings into the notes.
  auto lines = TRY(by_order<LineTicket>(conn, kLineTickets, list));
  auto kots = TRY(by_order<OrderLine>(conn, kKots, list));
  const auto tax = TRY(by_order<TaxRow>(conn, kTaxRows, list));
  for (const auto& [id, head] : heads) {
    NotedOrder& o = noted[id];
    o.held = true;
    o.source = head.source;
    o.order_number = head.order_number;
    o.terminal_id = head.terminal_id;
    o.created_at = head.created_at;
    o.status = head.status;
    // Left at its empty value when the order has no money rows; judge_orders compares it with an
    // empty string in the same case.
    if (auto m = money.text.find(id); m != money.text.end()) o.money = m->second;
    o.grand_total = head.grand_total;
    for (auto& line : lines[id]) {
      // A line on several tickets comes as several neighbouring rows and is noted once. L1 on K1
      // and K2 gives the one line L1 and the pairs (L1, K1) and (L1, K2). The id is copied here
      // and moved only on the next line, so the two must stay in this order.
      if (o.lines.empty() || o.lines.back() != line.line) o.lines.push_back(line.line);
      if (line.kot) o.line_tickets.emplace_back(std::move(line.line), std::move(*line.kot));
    }
    for (auto& kot : kots[id]) o.kots.push_back(std::move(kot.id));
    if (auto r = money.refunds.find(id); r != money.refunds.end()) o.refunds = r->second;
    o.tax_rows = tax_text(rows_of(tax, id));
    o.had_completed_payments = money.with_completed_payments.contains(id);
  }
  return noted;
}

// Runs after the import, on the notes that note_orders took before it. The rows of all the orders
// are read up front, one query per kind, and then each order is put through its rules in turn.
// Rules that reach across orders, on lines gone and on tickets, come before and after that loop.
Status judge_orders(db::Connection& conn, const NotedOrders& noted) {
  if (noted.empty()) return {};
  const std::string list = ids_json(noted);
  const auto heads = TRY(heads_of(conn, list));
  TRY(lines_went_with_their_cancellations(conn, noted));
  const auto lines = TRY(by_order<OrderLine>(conn, kLines, list));
  const auto takings = TRY(by_order<TillTakings>(conn, kTakings, list));
  const auto refunded = TRY(by_order<RefundedPayment>(conn, kRefundedPayments, list));
  const auto refunds = TRY(by_order<OrderRefund>(conn, kRefunds, list));
  const auto tax = TRY(by_order<TaxRow>(conn, kTaxRows, list));
  // The money is read only when the first settled or cancelled order asks for it, and then kept
  // for the rest of the call.
  std::optional<Money> money;
  const auto money_after = [&]() -> Result<const Money*> {
    if (!money) money = TRY(money_of(conn, list));
    return &*money;
  };
  for (const auto& [id, was] : noted) {
    const auto found = heads.find(id);
    // An order that is still not stored after the import has nothing to be judged.
    if (found == heads.end()) continue;
    const OrderHead& head = found->second;
    if (was.held) TRY(kept_as_created(conn, id, was, head));
    // An order new here counts as moved, so the rules that hang on this flag are not skipped for
    // it.
    const bool bill_moved =
        !was.held || commands::to_paise(was.grand_total) != commands::to_paise(head.grand_total);
    if (!TRY(merged_away(conn, id, was, head, noted))) {
      // The bill is worked out again from the stored lines and the order's own total is held
      // against it. For an order merged away that would fail, its lines being on another order by
      // now.
      const orders::Bill bill = TRY(orders::bill_of_lines_in_tx(conn, id));
      TRY(refused_if("order", id, orders::bill_fault(head.grand_total, bill.grand_total)));
      const std::vector<TaxRow>& rows = rows_of(tax, id);
      // The tax rows are held to the rule only if the bill or the rows themselves changed. An
      // older order whose rows differ from today's calculation is therefore not refused for a
      // change that left them alone.
      if (bill_moved || tax_text(rows) != was.tax_rows) {
        std::vector<orders::HeldTaxRow> held;
        for (const auto& r : rows) held.push_back({r.component_code, r.rate, r.taxable_amount, r.tax_amount});
        TRY(refused_if("order", id, orders::tax_rows_fault(bill.tax_rows, held)));
      }
    }
    const std::vector<TillTakings>& tills = rows_of(takings, id);
    TRY(tills_within_bill(id, head, tills));
    // What is on credit for it stays within the bill it is moved to.
    if (bill_moved && was.held) {
      auto charged = credit::check_charges(conn, id);
      if (!charged) return err(charged.error());
      TRY(refused_if("order", id, *charged));
    }
    if (orders::settled_status(head.status)) {
      const Money* after = TRY(money_after());
      const auto text = after->text.find(id);
      // An order with no money rows has no entry in the map, so the empty text stands in for it;
      // that matches what note_orders leaves in such a case.
      const bool money_moved = (text == after->text.end() ? std::string() : text->second) != was.money;
      // The payments are weighed against the bill only if the bill, the money or the status moved.
      // An order settled before and untouched by this change is left as it is.
      if (bill_moved || money_moved || head.status != was.status) {
        double paid = 0;
        // Here the tills count together: 300 from one and 200 from another make 500 paid.
        for (const auto& t : tills) paid += t.paid;
        TRY(refused_if("order", id, orders::settled_fault(head.status, head.grand_total, paid)));
      }
      // The number of lines is judged for a new order, for a change of status, and for an order
      // that had lines before. An order already stored with this status and without lines is not
      // refused for having none.
      if (!was.held || head.status != was.status || !was.lines.empty()) {
        TRY(refused_if("order", id,
                       orders::settled_lines_fault(head.status, static_cast<std::int64_t>(rows_of(lines, id).size()))));
      }
    }
    const std::vector<RefundedPayment>& payments = rows_of(refunded, id);
    TRY(refunds_within_payments(payments));
    TRY(refunds_paid_back_as_tills_pay(conn, was, rows_of(refunds, id)));
    // What follows applies to cancelled orders only; the rules on tills and refunds above have run
    // for each stored order, whatever its status.
    if (head.status != "cancelled") continue;
    const Money* after = TRY(money_after());
    const auto text = after->text.find(id);
    TRY(cancelled_with_refunds(id, was, text == after->text.end() ? std::string() : text->second, payments));
  }
  // These two look across all the noted orders, since a ticket may have gone from one to another.
  // They run last, so a fault in a single order is reported first.
  TRY(tickets_hold_their_lines(conn, noted, list));
  return kots_moved_with_lines(conn, noted);
}

namespace {

// ---- ledgers ----

// What a customer's row and ledgers hold, as note_ledgers reads it.
struct CustomerFigures {
  std::string id;
  // Held in currency units on the customer's row while the ledger's sum is in paise; note_ledgers
  // converts this one before comparing them.
  double credit_balance = 0;
  std::int64_t credit_summed = 0;  // paise
  // The points on the customer's row. They may exceed the ledger's sum, and judge_points takes the
  // excess as an opening stock.
  std::int64_t points = 0;
  std::int64_t points_summed = 0;
};
constexpr auto json_record(std::type_identity<CustomerFigures>) {
  using R = CustomerFigures;
  return json::record<R>("CustomerFigures", models::column("id", &R::id),
                         models::column("credit_balance", &R::credit_balance),
                         models::column("credit_summed", &R::credit_summed), models::column("points", &R::points),
                         models::column("points_summed", &R::points_summed));
}
// The ledgers' sums as the database keeps them (records/ledger_walk.hpp):
// a house account's years are not read again for each change.
constexpr std::string_view kCustomerFigures =
    "SELECT c.id AS id, COALESCE(c.credit_balance, 0) AS credit_balance, COALESCE(s.credit_paise, 0) AS "
    "credit_summed, COALESCE(c.loyalty_points, 0) AS points, COALESCE(s.points, 0) AS points_summed "
    "FROM customers c LEFT JOIN customer_ledger_sums s ON s.customer_id = c.id "
    "WHERE c.id IN (SELECT value FROM json_each(?1))";

// Of `ids`, those `table` holds.
Result<std::set<std::string>> held_of(db::Connection& conn, std::string_view table, const std::set<std::string>& ids) {
  if (ids.empty()) return std::set<std::string>{};
  // A table name cannot be bound as a parameter, so it is joined into the text. It must be a name
  // fixed in the code, as the callers here pass, and never something taken from a received row.
  auto held = conn.query_column<std::string>(
      "SELECT id FROM " + std::string(table) + " WHERE id IN (SELECT value FROM json_each(?1))",
      json::to_json(std::vector<std::string>(ids.begin(), ids.end())));
  if (!held) return err(held.error().text());
  return std::set<std::string>(held->begin(), held->end());
}

// What `sql` selects of the rows `ids` names (?1, their JSON list).
Result<std::vector<std::string>> named_by(db::Connection& conn, std::string_view sql,
                                          const std::set<std::string>& ids) {
  auto rows = conn.query_column<std::string>(sql, json::to_json(std::vector<std::string>(ids.begin(), ids.end())));
  if (!rows) return err(rows.error().text());
  return std::move(rows).value();
}

// A family's rule over what is stored: its fault refuses `kind` `id`.
Status refused_by(std::string_view kind, const std::string& id, Result<std::optional<std::string>> fault) {
  // Keeps two failures apart: a rule that could not be evaluated passes its error on as it is, and
  // one that found a fault gives a refusal of the record.
  if (!fault) return err(fault.error());
  return refused_if(kind, id, *fault);
}

// Puts the credit rows this change added to the ledger's rules: first each customer they belong
// to, then each order charged, then each order with a reversal or a void. Rows that name no order
// are judged through their customer alone.
Status judge_credit(db::Connection& conn, const NotedLedgers& noted, const std::set<std::string>& added) {
  if (added.empty()) return {};
  const auto customers = TRY(named_by(conn,
                                      "SELECT DISTINCT customer_id FROM credit_transactions WHERE id IN (SELECT value "
                                      "FROM json_each(?1)) ORDER BY 1",
                                      added));
  for (const auto& id : customers) {
    const auto was = noted.customers.find(id);
    // The balance is held to the ledger's sum unless the customer's stored row already disagreed
    // with it before the change. A balance of 700.00 noted beside a sum of 65000 paise was off by
    // 50.00 beforehand, and the change is not blamed for that.
    const bool held_to_sum = was == noted.customers.end() || !was->second.held || was->second.balance_was_sum;
    TRY(refused_by("customer", id, credit::check_ledger(conn, id, added, held_to_sum)));
  }
  const auto charged = TRY(named_by(conn,
                                    "SELECT DISTINCT order_id FROM credit_transactions WHERE id IN (SELECT value FROM "
                                    "json_each(?1)) AND transaction_type = 'charge' AND order_id IS NOT NULL "
                                    "ORDER BY 1",
                                    added));
  for (const auto& order : charged) TRY(refused_by("order", order, credit::check_charges(conn, order)));
  // What a reversal takes back, and a void of one gives again, stays
  // between nothing and the order's bill.
  const auto taken_back = TRY(named_by(conn,
                                       "SELECT DISTINCT order_id FROM credit_transactions WHERE id IN (SELECT value "
                                       "FROM json_each(?1)) AND transaction_type IN ('reversal', 'void') AND "
                                       "order_id IS NOT NULL ORDER BY 1",
                                       added));
  for (const auto& order : taken_back) {
    TRY(refused_by("order", order, credit::check_reversals(conn, order)));
    TRY(refused_by("order", order, credit::check_charges(conn, order)));
  }
  return {};
}

Status judge_points(db::Connection& conn, const NotedLedgers& noted, const std::set<std::string>& added) {
  if (added.empty()) return {};
  const auto customers = TRY(named_by(conn,
                                      "SELECT DISTINCT customer_id FROM loyalty_transactions WHERE id IN (SELECT value "
                                      "FROM json_each(?1)) ORDER BY 1",
                                      added));
  for (const auto& id : customers) {
    // The points the customer's row held that no ledger row explained.
    const auto was = noted.customers.find(id);
    // With 120 points on the row and 100 in the ledger the opening stock is 20. With 80 on the row
    // and 100 in the ledger it is 0 and not -20, and it is 0 too for a customer who was not
    // stored.
    const std::int64_t opening = was != noted.customers.end() && was->second.held &&
                                         was->second.points > was->second.points_summed
                                     ? was->second.points - was->second.points_summed
                                     : 0;
    auto taken = loyalty::check_points(conn, id, added, opening);
    // The second rule is asked only when the first one found a fault, and its answer replaces the
    // first. If the first could not be evaluated, its error goes straight on to refused_by.
    if (taken && *taken) {
      // Points two tills took apart: each within what it held is kept.
      taken = loyalty::check_points_of_till(conn, id, added, opening, noted.sender);
    }
    TRY(refused_by("customer", id, std::move(taken)));
  }
  // The orders the added rows of `types` name.
  const auto orders_named = [&](std::string_view types) {
    // The types are joined into the SQL as a quoted list, so callers must pass fixed text from the
    // code, as the two below do.
    return named_by(conn,
                    "SELECT DISTINCT order_id FROM loyalty_transactions WHERE id IN (SELECT value FROM json_each(?1)) "
                    "AND transaction_type IN (" + std::string(types) + ") AND order_id IS NOT NULL ORDER BY 1",
                    added);
  };
  // An order that only a 'redeem' row names is not asked about here; redeemed points are weighed
  // through the customer above.
  for (const auto& order : TRY(orders_named("'earn', 'restore', 'reversal'"))) {
    TRY(refused_by("order", order, loyalty::check_order_points(conn, order)));
  }
  // What takes back or gives back an order's points stands on what undid
  // it, held here or brought beside it; never on its own word.
  for (const auto& order : TRY(orders_named("'restore', 'reversal'"))) {
    TRY(refused_by("order", order, loyalty::check_order_undone(conn, order)));
  }
  return {};
}

Status judge_coupon_uses(db::Connection& conn, const std::set<std::string>& added) {
  // Each use is judged by itself from what is stored, so the import must have written it before
  // this is called.
  for (const auto& id : added) TRY(refused_by("coupon_usage", id, coupons::check_use(conn, id)));
  return {};
}

}  // namespace

// Runs before the import and notes which ledger rows would be new, together with how their
// customers stand now. Afterwards the rows and sums already include the change, and the earlier
// state could not be told from them.
Result<NotedLedgers> note_ledgers(db::Connection& conn, const FullSyncBundle& rows) {
  NotedLedgers noted;
  noted.sender = rows.terminal_id;
  std::set<std::string> customers;
  for (const auto& t : rows.credit_transactions) {
    noted.credit.insert(t.id);
    customers.insert(t.customer_id);
  }
  for (const auto& t : rows.loyalty_transactions) {
    noted.points.insert(t.id);
    customers.insert(t.customer_id);
  }
  for (const auto& u : rows.coupon_usages) noted.coupon_uses.insert(u.id);
  // Rows already stored are struck from the notes, so a ledger row that is sent again is not
  // judged a second time. If C1 and C2 arrive and C1 is stored, only C2 stays noted.
  for (const auto& held : TRY(held_of(conn, "credit_transactions", noted.credit))) noted.credit.erase(held);
  for (const auto& held : TRY(held_of(conn, "loyalty_transactions", noted.points))) noted.points.erase(held);
  for (const auto& held : TRY(held_of(conn, "coupon_usages", noted.coupon_uses))) noted.coupon_uses.erase(held);
  // Without a new credit or loyalty row the customers' figures are not needed. Coupon uses are
  // already noted by now and are judged without them.
  if (noted.credit.empty() && noted.points.empty()) return noted;
  // As with orders, each customer gets an entry first, and held is set only for those found in the
  // database.
  for (const auto& id : customers) noted.customers[id];
  auto figures = conn.query_map(kCustomerFigures, models::RowReader<CustomerFigures>{},
                                json::to_json(std::vector<std::string>(customers.begin(), customers.end())));
  if (!figures) return err(figures.error().text());
  for (const auto& f : *figures) {
    NotedCustomer& c = noted.customers[f.id];
    c.held = true;
    // Compared in paise: a balance of 12.50 is 1250 and equals a sum of 1250. judge_credit uses
    // the answer to decide whether the balance has to match the ledger after the change.
    c.balance_was_sum = commands::to_paise(f.credit_balance) == f.credit_summed;
    c.points = f.points;
    c.points_summed = f.points_summed;
  }
  return noted;
}

Status take_back_what_came_late(db::Connection& conn, const std::set<std::string>& points_rows) {
  // Only earn and redeem rows that name an order are picked from the given ids, and they are
  // handled in rowid order. The first error ends the walk, and the rows after it are not handled.
  const auto late = TRY(named_by(conn,
                                 "SELECT id FROM loyalty_transactions WHERE id IN (SELECT value FROM json_each(?1)) "
                                 "AND transaction_type IN ('earn', 'redeem') AND order_id IS NOT NULL ORDER BY rowid",
                                 points_rows));
  for (const auto& id : late) {
    if (auto taken = loyalty::take_back_what_came_late(conn, id); !taken) return err(taken.error());
  }
  return {};
}

Status judge_ledgers(db::Connection& conn, const NotedLedgers& noted) {
  if (noted.empty()) return {};
  // The notes are checked against the database again, so that only rows the import really stored
  // are judged; a row it left out is no ground for a refusal. Credit comes first, then points,
  // then coupon uses, and the first fault is the one reported.
  const std::set<std::string> credit = TRY(held_of(conn, "credit_transactions", noted.credit));
  TRY(judge_credit(conn, noted, credit));
  const std::set<std::string> points = TRY(held_of(conn, "loyalty_transactions", noted.points));
  TRY(judge_points(conn, noted, points));
  const std::set<std::string> uses = TRY(held_of(conn, "coupon_usages", noted.coupon_uses));
  return judge_coupon_uses(conn, uses);
}

}  // namespace tavolyn::sync::full_sync
