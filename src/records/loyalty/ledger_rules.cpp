/*
 * Judges a customer's points ledger and an order's share of it. The lower layer works on plain
 * numbers and rows (taken_fault, most_earned, earn_fault, restore_fault, reversal_fault,
 * points_owed) and answers with a fault text, nothing, or a figure. The upper layer reads the
 * database in SQL, sums or walks the rows, and hands the results down. Two queries feed most of
 * the order side: kOrderPoints nets an order's ledger rows, and kUndoneOrder tells how far its
 * undoing went. opening_points has to run before the caller writes its rows, the check functions
 * after; its result is passed on to them as `opening`.
 */
#include "records/loyalty/ledger_rules.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>
#include <vector>

#include "models/row.hpp"
#include "records/ledger_walk.hpp"
#include "records/loyalty/redemption.hpp"
#include "records/money.hpp"

namespace tavolyn::loyalty {

// The column names are the aliases kOrderPoints selects, so an alias and its name here change
// together.
constexpr auto json_record(std::type_identity<OrderPoints>) {
  using R = OrderPoints;
  return json::record<R>("OrderPoints", models::column("earned", &R::earned), models::column("redeemed", &R::redeemed),
                         models::column("taken_back", &R::taken_back), models::column("given_back", &R::given_back));
}

namespace {

// What each undoing of an order needs to read of it: the share its
// refunds reached, and whether anything undoes it at all.
struct UndoneOrder {
  // SQL truth value: 1 for an order whose status is 'cancelled', 0 for another status or none.
  std::int64_t cancelled = 0;
  double bill = 0;      // what its notes file in all, as it was paid
  double refunded = 0;  // what its standing notes gave back of it, each in whole paise as it paid back
  std::int64_t undoings = 0;
};
constexpr auto json_record(std::type_identity<UndoneOrder>) {
  using R = UndoneOrder;
  return json::record<R>("UndoneOrder", models::column("cancelled", &R::cancelled), models::column("bill", &R::bill),
                         models::column("refunded", &R::refunded), models::column("undoings", &R::undoings));
}
constexpr std::string_view kUndoneOrder =
    "SELECT COALESCE(o.status = 'cancelled', 0) AS cancelled, MIN(COALESCE(o.grand_total, 0), "
    "COALESCE(o.grand_total, 0) - COALESCE(o.round_off, 0)) AS bill, (SELECT "
    "COALESCE(SUM(ROUND(n.total_amount, 2)), 0) FROM credit_notes n WHERE n.original_order_id = o.id AND "
    "COALESCE(n.status, '') <> 'voided') AS refunded, "
    "(SELECT COUNT(*) FROM credit_notes n WHERE n.original_order_id = o.id) + "
    "(SELECT COUNT(*) FROM order_cancellations c WHERE c.order_id = o.id) + "
    "(SELECT COUNT(*) FROM kot_cancellations k WHERE k.order_id = o.id) + "
    "(SELECT COUNT(*) FROM payments p WHERE p.order_id = o.id AND p.status = 'cancelled') AS undoings "
    "FROM orders o WHERE o.id = ?1";

// An unknown order is an empty optional, not an error, because the callers read it differently:
// undone_share makes it 0, check_order_undone a fault.
Result<std::optional<UndoneOrder>> undone_order(db::Connection& conn, std::string_view order_id) {
  auto rows = conn.query_map(kUndoneOrder, models::RowReader<UndoneOrder>{}, order_id);
  if (!rows) return err(rows.error().text());
  if (rows->empty()) return std::optional<UndoneOrder>{};
  return std::optional<UndoneOrder>(rows->front());
}

// The earns, redemptions and what undid them, of an order's rows (?1).
constexpr std::string_view kOrderPoints =
    "SELECT COALESCE(SUM(CASE WHEN transaction_type = 'earn' THEN points END), 0) AS earned, "
    "COALESCE(-SUM(CASE WHEN transaction_type = 'redeem' THEN points END), 0) AS redeemed, "
    "COALESCE(-SUM(CASE WHEN transaction_type = 'reversal' AND COALESCE(reference_id, '') NOT LIKE 'void:%' "
    "THEN points END), 0) - COALESCE(SUM(CASE WHEN transaction_type = 'restore' AND COALESCE(reference_id, '') LIKE "
    "'void:%' THEN points END), 0) AS taken_back, "
    "COALESCE(SUM(CASE WHEN transaction_type = 'restore' AND COALESCE(reference_id, '') NOT LIKE 'void:%' "
    "THEN points END), 0) + COALESCE(SUM(CASE WHEN transaction_type = 'reversal' AND COALESCE(reference_id, '') LIKE "
    "'void:%' THEN points END), 0) AS given_back "
    "FROM loyalty_transactions WHERE order_id = ?1";

struct TillMovement {
  std::string id;
  std::string type;
  std::int64_t points = 0;
  std::string till;  // the terminal of the order it names, empty for none
};
constexpr auto json_record(std::type_identity<TillMovement>) {
  using R = TillMovement;
  return json::record<R>("TillPointsMovement", models::column("id", &R::id), models::column("type", &R::type),
                         models::column("points", &R::points), models::column("till", &R::till));
}

}  // namespace

std::int32_t points_of(double x) {
  if (std::isnan(x)) return 0;
  double f = std::floor(x);
  if (f >= double(INT32_MAX)) return INT32_MAX;
  if (f <= double(INT32_MIN)) return INT32_MIN;
  return static_cast<std::int32_t>(f);
}

std::optional<std::string> taken_fault(std::span<const PointsMovement> ledger, std::int64_t opening) {
  // The running sum after each row, and the same without the change's rows:
  // a row dated back moves every sum after it, and the rows the change did
  // not write are judged again at their own places. A sum some earlier store
  // left below zero, which the change does not lower, is none of its doing.
  std::int64_t held = opening;
  // Example: an earn of 100, an added redemption of 60 dated before a held redemption of 80.
  // `held` runs 100, 40, -40 and `without` runs 100, 100, 20, so the fault names the held
  // redemption: 80 points of 40 held.
  std::int64_t without = opening;
  for (const auto& row : ledger) {
    const std::int64_t before = held;
    held += row.points;
    if (!row.added) without += row.points;
    // Skipped after both sums have moved, so a reversal is not judged itself but still lowers what
    // later rows find.
    if (row.type == "reversal") continue;
    // Both tests are needed: with an old sum of -10 and an added earn of 5, `held` is -5 and
    // `without` -10, which is below zero yet no fault.
    if (held < 0 && held < without) {
      return std::string(kTakenRule) + ": " + row.type + " " + row.id + " takes " + std::to_string(before - held) +
             " points of " + std::to_string(before < 0 ? 0 : before) + " held";
    }
  }
  return std::nullopt;
}

// The inner floor comes before the multiplier: 259 at 0.1 a rupee is 25 points, and twice that is
// 50, where one floor at the end would give 51. The negated test on the bill also sends NaN to 0.
std::int64_t most_earned(const models::LoyaltySettings& settings, double greatest_multiplier, double bill) {
  if (!(bill > 0)) return 0;
  const double multiplier = greatest_multiplier > 1 ? greatest_multiplier : 1;
  return points_of(double(points_of(bill * settings.points_per_rupee)) * multiplier);
}

std::optional<std::string> earn_fault(std::int64_t earned, std::int64_t most, double bill) {
  if (earned <= most) return std::nullopt;
  return std::string(kEarnRule) + ": " + std::to_string(earned) + " points on a bill of " + commands::money_text(bill) +
         ", at most " + std::to_string(most);
}

// `given_back` is a net figure, so it can be negative: restores of 20 with voids of 25 come to -5.
// That case is tested first because -5 would pass the comparison with `redeemed`.
std::optional<std::string> restore_fault(std::int64_t given_back, std::int64_t redeemed) {
  if (given_back < 0) {
    return std::string(kRestoreRule) + ": its voids take again " + std::to_string(-given_back) +
           " points it never gave back";
  }
  if (given_back <= redeemed) return std::nullopt;
  return std::string(kRestoreRule) + ": " + std::to_string(given_back) + " points of " + std::to_string(redeemed);
}

// Mirror of restore_fault for the earned side; a reversal of 30 and a void returning 30 net to 0
// and pass.
std::optional<std::string> reversal_fault(std::int64_t taken_back, std::int64_t earned) {
  if (taken_back < 0) {
    return std::string(kReversalRule) + ": its voids give back " + std::to_string(-taken_back) +
           " points it never took back";
  }
  if (taken_back <= earned) return std::nullopt;
  return std::string(kReversalRule) + ": " + std::to_string(taken_back) + " points of " + std::to_string(earned);
}

// An aggregate without GROUP BY yields one row even where no ledger row names the order, so such
// an order reads as four zeros.
Result<OrderPoints> order_points(db::Connection& conn, std::string_view order_id) {
  auto points = conn.query_row(kOrderPoints, models::RowReader<OrderPoints>{}, order_id);
  if (!points) return err(points.error().text());
  return std::move(points).value();
}

Result<double> undone_share(db::Connection& conn, std::string_view order_id) {
  const auto order = TRY(undone_order(conn, order_id));
  if (!order) return 0.0;
  // Asked before the bill, so a cancelled order with no credit note or a bill of zero still counts
  // as undone whole.
  if (order->cancelled != 0) return 1.0;
  if (!(order->bill > 0) || !(order->refunded > 0)) return 0.0;
  // Refunds of 65.75 on a bill of 263.00 give 0.25; the cap holds the share at 1 when the notes
  // come to more than the bill.
  return std::min(1.0, order->refunded / order->bill);
}

// Example: at a share of 0.25, 52 earned points make 13 due; with 5 taken back already, 8 are left
// to take.
PointsOwed points_owed(const OrderPoints& p, double share) {
  // A share a hair below a whole number of points (0.7 x 10) is that number.
  const auto part = [share](std::int64_t of) {
    if (!(share > 0)) return std::int64_t{0};
    // A whole share returns the count itself, with no rounding through a double.
    if (share >= 1) return of;
    return static_cast<std::int64_t>(std::floor(double(of) * share + 1e-9));
  };
  const auto owed = [](std::int64_t due, std::int64_t moved, std::int64_t of) {
    // The inner max keeps the upper bound at 0 or above: with 60 moved of 52 it would be -8, and
    // std::clamp is undefined when its upper bound lies below its lower.
    return std::clamp<std::int64_t>(due - moved, 0, std::max<std::int64_t>(of - moved, 0));
  };
  return {owed(part(p.earned), p.taken_back, p.earned), owed(part(p.redeemed), p.given_back, p.redeemed)};
}

// Run after the rows are written, this would compare against a ledger that already holds them. A
// figure of 80 over a ledger summing to 50 opens at 30; a ledger summing to more than the figure
// opens at 0, as does an unknown customer.
Result<std::int64_t> opening_points(db::Connection& conn, std::string_view customer_id) {
  auto held = conn.query_optional<std::int64_t>("SELECT COALESCE(loyalty_points, 0) FROM customers WHERE id = ?1",
                                                customer_id);
  if (!held) return err(held.error().text());
  if (!*held) return std::int64_t{0};
  const std::int64_t summed = TRY(ledgers::ledger_sum(conn, ledgers::kPoints, customer_id));
  return std::max<std::int64_t>(0, **held - summed);
}

Result<std::optional<std::string>> check_points(db::Connection& conn, std::string_view customer_id,
                                                const std::set<std::string>& added, std::int64_t opening) {
  ledgers::Walk walk = TRY(ledgers::walk_from_change(conn, ledgers::kPoints, customer_id, added));
  std::vector<PointsMovement> ledger;
  ledger.reserve(walk.rows.size());
  // The strings are moved out, so walk.rows is not to be read for ids or types after this loop.
  for (auto& r : walk.rows) ledger.push_back({std::move(r.id), std::move(r.type), r.units, r.added});
  // The rows ahead of the change's hold what they held before it.
  return taken_fault(ledger, opening + walk.ahead);
}

// Example: she holds 50 and tills A and B each redeem 50. Judging A's row, B's held row is left
// out, the sum ends at 0 and no fault is found.
Result<std::optional<std::string>> check_points_of_till(db::Connection& conn, std::string_view customer_id,
                                                        const std::set<std::string>& added, std::int64_t opening,
                                                        std::string_view till) {
  // The whole ledger: asked only where the walk from the change found a
  // fault, which a till's own acts never leave.
  auto rows = conn.query_map(
      "SELECT t.id AS id, t.transaction_type AS type, t.points AS points, "
      "COALESCE(NULLIF(t.terminal_id, ''), o.terminal_id, '') AS till "
      "FROM loyalty_transactions t LEFT JOIN orders o ON o.id = t.order_id WHERE t.customer_id = ?1 "
      "ORDER BY julianday(t.created_at), t.rowid",
      models::RowReader<TillMovement>{}, customer_id);
  if (!rows) return err(rows.error().text());
  std::vector<PointsMovement> seen;
  seen.reserve(rows->size());
  for (auto& r : *rows) {
    // Looked up before r.id is moved from below.
    const bool is_added = added.contains(r.id);
    // A row is left out when all four hold: not part of the change, takes points, has a known
    // writer, and that writer is another till. Rows of unknown writer stay in and count against
    // this till.
    if (!is_added && r.points < 0 && !r.till.empty() && r.till != till) continue;
    seen.push_back({std::move(r.id), std::move(r.type), r.points, is_added});
  }
  // `seen` starts at the ledger's first row, so the opening goes in bare, without the sum of rows
  // ahead that check_points adds.
  return taken_fault(seen, opening);
}

// Restores and reversals are judged first, from the ledger sums alone; the settings, tiers and
// bill are read when there are earns to bound. An order not stored, or without a total, has a bill
// of 0, so most_earned is 0 and its earns fault.
Result<std::optional<std::string>> check_order_points(db::Connection& conn, std::string_view order_id) {
  const OrderPoints points = TRY(order_points(conn, order_id));
  if (auto restored = restore_fault(points.given_back, points.redeemed)) return restored;
  if (auto reversed = reversal_fault(points.taken_back, points.earned)) return reversed;
  if (points.earned <= 0) return std::optional<std::string>{};
  const models::LoyaltySettings settings = TRY(load_loyalty_settings(conn));
  // MAX over an empty tier table is NULL, which becomes a multiplier of 1.
  auto greatest = conn.query_one<double>("SELECT COALESCE(MAX(points_multiplier), 1) FROM loyalty_tiers");
  if (!greatest) return err(greatest.error().text());
  auto bill = conn.query_one<double>("SELECT COALESCE((SELECT grand_total FROM orders WHERE id = ?1), 0)", order_id);
  if (!bill) return err(bill.error().text());
  return earn_fault(points.earned, most_earned(settings, *greatest, *bill), *bill);
}

Result<std::optional<std::string>> check_order_undone(db::Connection& conn, std::string_view order_id) {
  const auto order = TRY(undone_order(conn, order_id));
  // An order not stored falls through to the same fault as one that nothing undoes.
  if (order && (order->cancelled != 0 || order->undoings > 0)) return std::optional<std::string>{};
  return std::optional<std::string>(std::string(kUndoneRule) + ": order " + std::string(order_id) + " has none");
}

}  // namespace tavolyn::loyalty
