#pragma once
// What a till's commands could have left, read off a terminal's store with
// a pen, for the tests that throw received changes at it: every order's
// bill and tax rows as a recalculation here makes them (tried in a
// savepoint and undone), its money (what its refunds paid back among it),
// a paid order's lines and its tickets' lines; every customer's credit and points
// ledgers and coupon uses. (A ticket's lines may stand under two orders,
// as a split of a table leaves one: whether a ticket moved with its lines
// is a matter of what it was before, kots_moved_without_their_lines.) Each rule that does not hold is one
// text naming the record; none where everything stands.

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "models/orders/order_logs.hpp"
#include "models/orders/order_item.hpp"
#include "records/money.hpp"
#include "records/orders/totals.hpp"

namespace tavolyn::sync::testing {

inline std::vector<std::string> rules_broken(db::Database& db) {
  using commands::to_paise;
  std::vector<std::string> broken;
  auto read = db.run([&](db::LockedConnection& locked) -> Status {
    db::Connection& c = *locked;
    const auto texts = [&](const std::string& sql, const std::string& id) -> Result<std::vector<std::string>> {
      auto rows = c.query_column<std::string>(sql, id);
      if (!rows) return err(rows.error().text());
      return std::move(rows).value();
    };
    const std::string kTax =
        "SELECT component_code || '|' || printf('%.2f', rate) || '|' || printf('%.2f', taxable_amount) || '|' || "
        "printf('%.2f', tax_amount) FROM order_tax_breakdown WHERE order_id = ?1 ORDER BY component_code";
    for (const auto& id : TRY(c.query_column<std::string>("SELECT id FROM orders ORDER BY id"))) {
      const std::string status =
          TRY(c.query_one<std::string>("SELECT COALESCE(status, '') FROM orders WHERE id = ?1", id));
      const double bill = TRY(c.query_one<double>("SELECT COALESCE(grand_total, 0) FROM orders WHERE id = ?1", id));
      const auto lines = TRY(c.query_one<std::int64_t>("SELECT COUNT(*) FROM order_items WHERE order_id = ?1", id));
      const auto tax = TRY(texts(kTax, id));
      double billed = 0;
      std::vector<std::string> billed_tax;
      {
        auto trial = TRY(c.savepoint("pen"));
        TRY(orders::recalculate_order_totals_in_tx(c, id, std::chrono::system_clock::now()));
        billed = TRY(c.query_one<double>("SELECT grand_total FROM orders WHERE id = ?1", id));
        billed_tax = TRY(texts(kTax, id));
        TRY(trial.rollback());
      }
      // Merged away into another order: closed at its bill, its lines gone.
      const bool merged_away = status == "cancelled" && lines == 0;
      if (!merged_away && to_paise(bill) != to_paise(billed)) {
        broken.push_back("order " + id + " is billed " + commands::money_text(bill) + ", its lines " +
                         commands::money_text(billed));
      }
      if (!merged_away && tax != billed_tax) broken.push_back("order " + id + "'s tax rows are not its bill's");
      const double paid = TRY(c.query_one<double>(
          "SELECT COALESCE(SUM(amount), 0) FROM payments WHERE order_id = ?1 AND status = 'completed'", id));
      if ((status == "paid" || status == "completed") && to_paise(paid) < to_paise(bill)) {
        broken.push_back("order " + id + " is " + status + " with " + commands::money_text(paid) + " of " +
                         commands::money_text(bill));
      }
      if (status == "cancelled" && paid > 0) broken.push_back("order " + id + " is cancelled holding payments");
      for (const auto& till : TRY(texts(
               "SELECT COALESCE(terminal_id, '') || '|' || printf('%.2f', SUM(amount)) FROM payments WHERE order_id = "
               "?1 AND status = 'completed' GROUP BY COALESCE(terminal_id, '')",
               id))) {
        const double taken = std::stod(till.substr(till.find('|') + 1));
        if (to_paise(taken) > to_paise(bill)) broken.push_back("order " + id + ": till " + till + " beyond the bill");
      }
      for (const auto& p : TRY(texts(
               "SELECT p.id FROM payments p WHERE p.order_id = ?1 AND (SELECT COALESCE(SUM(r.amount), 0) FROM "
               "payment_refunds r WHERE r.original_payment_id = p.id AND r.status = 'completed') > p.amount + 0.005",
               id))) {
        broken.push_back("payment " + p + " is refunded beyond itself");
      }
      for (const auto& p : TRY(texts(
               "SELECT p.id FROM payments p WHERE p.order_id = ?1 AND (SELECT COALESCE(SUM(r.amount + "
               "COALESCE(r.round_off, 0)), 0) FROM payment_refunds r WHERE r.original_payment_id = p.id AND "
               "r.status = 'completed') > p.amount + 0.005",
               id))) {
        broken.push_back("payment " + p + " pays back beyond itself");
      }
      if ((status == "paid" || status == "completed") && lines == 0) {
        broken.push_back("order " + id + " is " + status + " with no line");
      }
      for (const auto& k : TRY(texts(
               "SELECT k.kot_number || ' ' || k.status FROM kots k WHERE k.order_id = ?1 AND k.status NOT IN "
               "('completed', 'cancelled') AND NOT EXISTS (SELECT 1 FROM kot_items ki WHERE ki.kot_id = k.id AND "
               "ki.quantity > 0)",
               id))) {
        broken.push_back("order " + id + "'s ticket " + k + " holds no line");
      }
    }
    // Credit: the balance is its ledger's sum, and no payment takes the
    // running sum below zero; an order's charges, net of their reversals,
    // are at most its bill.
    for (const auto& id :
         TRY(c.query_column<std::string>("SELECT DISTINCT customer_id FROM credit_transactions ORDER BY 1"))) {
      const double balance =
          TRY(c.query_one<double>("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1", id));
      std::int64_t running = 0;
      for (const auto& row :
           TRY(texts("SELECT transaction_type || '|' || printf('%.2f', amount) FROM "
                     "credit_transactions WHERE customer_id = ?1 ORDER BY julianday(created_at), rowid",
                     id))) {
        running += to_paise(std::stod(row.substr(row.find('|') + 1)));
        if (row.starts_with("payment|") && running < 0) {
          broken.push_back("customer " + id + "'s payment takes the balance to " +
                           commands::money_text(commands::from_paise(running)));
        }
      }
      if (to_paise(balance) != running) {
        broken.push_back("customer " + id + " owes " + commands::money_text(balance) + ", the ledger " +
                         commands::money_text(commands::from_paise(running)));
      }
    }
    for (const auto& o : TRY(c.query_column<std::string>(
             "SELECT t.order_id FROM credit_transactions t JOIN orders o ON o.id = t.order_id WHERE "
             "t.transaction_type IN ('charge', 'reversal', 'void') GROUP BY t.order_id HAVING SUM(t.amount) > "
             "MAX(o.grand_total) + 0.005"))) {
      broken.push_back("order " + o + " is charged beyond its bill");
    }
    // Points: the customer's figure is its ledger's sum; no till takes more
    // than was given her beside its own takings (the takings other tills
    // wrote left out: two tills apart may each take her last points, or one
    // redeem what another's expiry lapsed, and she then owes), so in ledger
    // order no such running sum falls below zero at a redemption or an
    // expiry; a reversal may leave her owing what its order earned, which
    // the takings after it then find. Who wrote a row is the terminal it came
    // from (its `terminal_id`), its order's for a row kept before rows kept
    // their writer. An earn is at most what the programme gives on its bill
    // at the highest tier; a restore at most what its order redeemed, a
    // reversal what it earned, and either only where its order was undone.
    for (const auto& id :
         TRY(c.query_column<std::string>("SELECT DISTINCT customer_id FROM loyalty_transactions ORDER BY 1"))) {
      const auto stored =
          TRY(c.query_one<std::int64_t>("SELECT COALESCE(loyalty_points, 0) FROM customers WHERE id = ?1", id));
      struct Movement {
        std::string what, id, till;
        std::int64_t points;
      };
      std::vector<Movement> ledger;
      std::set<std::string> tills{""};
      for (const auto& row : TRY(texts("SELECT t.transaction_type || '|' || t.points || '|' || t.id || '|' || "
                                       "COALESCE(NULLIF(t.terminal_id, ''), o.terminal_id, '') FROM "
                                       "loyalty_transactions t LEFT JOIN orders o ON o.id = t.order_id WHERE "
                                       "t.customer_id = ?1 ORDER BY julianday(t.created_at), t.rowid",
                                       id))) {
        const auto a = row.find('|'), b = row.find('|', a + 1), d = row.find('|', b + 1);
        Movement m{row.substr(0, b), row.substr(b + 1, d - b - 1), row.substr(d + 1),
                   std::stoll(row.substr(a + 1, b - a - 1))};
        if (m.points < 0) tills.insert(m.till);
        ledger.push_back(std::move(m));
      }
      std::int64_t held = 0;
      for (const auto& m : ledger) held += m.points;
      for (const auto& till : tills) {
        std::int64_t seen = 0;
        for (const auto& m : ledger) {
          if (m.points < 0 && m.till != till) continue;
          seen += m.points;
          if (seen < 0 && !m.what.starts_with("reversal|")) {
            broken.push_back("customer " + id + ": " + m.what + " (" + m.id + ") leaves " + std::to_string(seen) +
                             " points");
          }
        }
      }
      if (stored != held) {
        broken.push_back("customer " + id + " holds " + std::to_string(stored) + " points, the ledger " +
                         std::to_string(held));
      }
    }
    const double rate = TRY(c.query_one<double>("SELECT COALESCE(points_per_rupee, 0) FROM settings WHERE id = 1"));
    const double highest =
        TRY(c.query_one<double>("SELECT MAX(1, COALESCE(MAX(points_multiplier), 1)) FROM loyalty_tiers"));
    for (const auto& row : TRY(c.query_column<std::string>(
             "SELECT l.order_id || '|' || SUM(CASE WHEN l.transaction_type = 'earn' THEN l.points ELSE 0 END) || '|' "
             "|| "
             "SUM(CASE WHEN l.transaction_type = 'restore' THEN l.points ELSE 0 END) || '|' || "
             "-SUM(CASE WHEN l.transaction_type = 'redeem' THEN l.points ELSE 0 END) || '|' || "
             "COALESCE((SELECT grand_total FROM orders o WHERE o.id = l.order_id), 0) || '|' || "
             "-SUM(CASE WHEN l.transaction_type = 'reversal' THEN l.points ELSE 0 END) || '|' || "
             "(SELECT COUNT(*) FROM orders o WHERE o.id = l.order_id AND (o.status = 'cancelled' OR EXISTS (SELECT 1 "
             "FROM credit_notes n WHERE n.original_order_id = o.id) OR EXISTS (SELECT 1 FROM order_cancellations c "
             "WHERE c.order_id = o.id) OR EXISTS (SELECT 1 FROM kot_cancellations k WHERE k.order_id = o.id) OR "
             "EXISTS (SELECT 1 FROM payments p WHERE p.order_id = o.id AND p.status = 'cancelled'))) || '|' || "
             "SUM(l.transaction_type IN ('restore', 'reversal')) FROM loyalty_transactions l "
             "WHERE l.order_id IS NOT NULL GROUP BY l.order_id"))) {
      std::vector<std::string> f;
      for (std::size_t at = 0;;) {
        const auto bar = row.find('|', at);
        f.push_back(row.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
        if (bar == std::string::npos) break;
        at = bar + 1;
      }
      const double bill = std::stod(f[4]);
      const auto most = static_cast<std::int64_t>(std::floor(std::floor(bill * rate) * highest));
      if (std::stoll(f[1]) > most)
        broken.push_back("order " + f[0] + " earns " + f[1] + " points, at most " + std::to_string(most));
      if (std::stoll(f[2]) > std::stoll(f[3])) broken.push_back("order " + f[0] + " restores beyond what it redeemed");
      if (std::stoll(f[5]) > std::stoll(f[1])) broken.push_back("order " + f[0] + " takes back beyond what it earned");
      if (std::stoll(f[7]) > 0 && std::stoll(f[6]) == 0) {
        broken.push_back("order " + f[0] + " takes back or gives back points with nothing undoing it");
      }
    }
    for (const auto& u : TRY(c.query_column<std::string>(
             "SELECT id FROM coupon_usages u WHERE NOT EXISTS (SELECT 1 FROM coupons c WHERE c.id = u.coupon_id)"))) {
      broken.push_back("coupon use " + u + " names no coupon");
    }
    return {};
  });
  if (!read) broken.push_back("error: " + read.error());
  return broken;
}

// Every customer whose figures beside the ledgers are not what the ledgers
// sum to, read from the rows themselves: `credit_balance` against the
// credit rows, `loyalty_points` against the points rows, and the sums the
// database keeps of both (customer_ledger_sums) against the same rows.
inline std::vector<std::string> figures_apart_from_ledgers(db::Database& db) {
  std::vector<std::string> apart;
  auto read = db.run([&](db::LockedConnection& c) -> Status {
    for (const auto& row : TRY(c->query_column<std::string>(
             "SELECT id || ': owes ' || printf('%.2f', credit_balance) || ', its ledger ' || printf('%.2f', credit) || "
             "'; holds ' || points || ' points, its ledger ' || summed || '; kept ' || printf('%.2f', kept_credit) || "
             "' and ' || kept_points FROM (SELECT c.id, COALESCE(c.credit_balance, 0) AS credit_balance, "
             "COALESCE(c.loyalty_points, 0) AS points, (SELECT COALESCE(SUM(CAST(ROUND(t.amount * 100) AS INTEGER)), "
             "0) FROM credit_transactions t WHERE t.customer_id = c.id) / 100.0 AS credit, (SELECT "
             "COALESCE(SUM(l.points), 0) FROM loyalty_transactions l WHERE l.customer_id = c.id) AS summed, "
             "COALESCE(s.credit_paise, 0) / 100.0 AS kept_credit, COALESCE(s.points, 0) AS kept_points FROM customers "
             "c LEFT JOIN customer_ledger_sums s ON s.customer_id = c.id) WHERE CAST(ROUND(credit_balance * 100) AS "
             "INTEGER) <> CAST(ROUND(credit * 100) AS INTEGER) OR points <> summed OR CAST(ROUND(kept_credit * 100) "
             "AS INTEGER) <> CAST(ROUND(credit * 100) AS INTEGER) OR kept_points <> summed ORDER BY id"))) {
      apart.push_back("customer " + row);
    }
    return {};
  });
  if (!read) apart.push_back("error: " + read.error());
  return apart;
}

// A whole line's cancellation as cancel_order_item writes it (no PIN asked),
// for a change that says it took the line away.
inline models::SyncOrderCancellation whole_line_cancelled(std::string id, const models::OrderItem& line,
                                                          std::string reason) {
  models::SyncOrderCancellation c;
  c.id = std::move(id);
  c.order_id = line.order_id;
  c.order_item_id = line.id;
  c.item_name = line.item_name;
  c.original_qty = line.quantity;
  c.cancelled_qty = line.quantity;
  c.cancel_type = "full_item";
  c.reason = std::move(reason);
  c.auth_level = "none";
  c.amount_impact = line.total_price;
  c.created_at = "2026-12-31 12:00:00";
  return c;
}

// Where each ticket stands: its order, and the orders its live lines are under.
struct TicketPlace {
  std::string order;
  std::set<std::string> line_orders;
};
inline std::map<std::string, TicketPlace> ticket_places(db::Database& db) {
  std::map<std::string, TicketPlace> out;
  (void)db.run([&](db::LockedConnection& c) -> Status {
    for (const auto& row : TRY(c->query_column<std::string>(
             "SELECT k.id || '|' || k.order_id || '|' || COALESCE(i.order_id, '') FROM kots k LEFT JOIN kot_items ki "
             "ON ki.kot_id = k.id AND COALESCE(ki.status, '') <> 'cancelled' LEFT JOIN order_items i ON i.id = "
             "ki.order_item_id ORDER BY 1"))) {
      const auto a = row.find('|'), b = row.find('|', a + 1);
      TicketPlace& place = out[row.substr(0, a)];
      place.order = row.substr(a + 1, b - a - 1);
      if (b + 1 < row.size()) place.line_orders.insert(row.substr(b + 1));
    }
    return {};
  });
  return out;
}

// The tickets that `after` holds under another order than `before` did
// whose live lines did not all go there with them: no merge or split
// moves a ticket so.
inline std::vector<std::string> kots_moved_without_their_lines(const std::map<std::string, TicketPlace>& before,
                                                               const std::map<std::string, TicketPlace>& after) {
  std::vector<std::string> out;
  for (const auto& [id, now] : after) {
    const auto was = before.find(id);
    if (was == before.end() || was->second.order == now.order) continue;
    for (const auto& order : now.line_orders) {
      if (order != now.order) out.push_back("KOT " + id + " moved to " + now.order + " holding a line of " + order);
    }
  }
  return out;
}

}  // namespace tavolyn::sync::testing
