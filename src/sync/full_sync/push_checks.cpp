#include "sync/full_sync/push_checks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "common/log.hpp"
#include "db/number_series.hpp"
#include "db/terminal.hpp"
#include "models/row.hpp"
#include "records/money.hpp"
#include "records/orders/order_store.hpp"
#include "sync/full_sync/push_screens.hpp"

namespace tavolyn::sync::full_sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::full_sync"); }

std::string refusal(std::string_view kind, std::string_view id, std::string_view reason) {
  return "Refused " + std::string(kind) + " " + std::string(id) + ": " + std::string(reason);
}

// ---- the record alone ----

using commands::cost_fault;
using commands::money_fault;

template <class R>
struct Amount {
  std::string_view field;
  double R::*member;
};
template <class R>
struct OptionalAmount {
  std::string_view field;
  std::optional<double> R::*member;
};

template <class R, std::size_t N, std::size_t M = 0>
std::optional<std::string> amounts_fault(const R& record, const Amount<R> (&amounts)[N],
                                         const std::array<OptionalAmount<R>, M>& optional_amounts = {}) {
  for (const auto& a : amounts) {
    if (auto fault = money_fault(a.field, record.*(a.member))) return fault;
  }
  for (const auto& a : optional_amounts) {
    if (const auto& value = record.*(a.member)) {
      if (auto fault = money_fault(a.field, *value)) return fault;
    }
  }
  return std::nullopt;
}

std::optional<std::string> quantity_fault(std::int32_t quantity, std::string_view part_field, std::int32_t part) {
  if (quantity <= 0) return "quantity " + std::to_string(quantity) + " is not above 0";
  if (part < 0 || part > quantity) {
    return std::string(part_field) + " " + std::to_string(part) + " is outside 0.." + std::to_string(quantity);
  }
  return std::nullopt;
}

std::optional<std::string> status_fault(std::string_view status, std::initializer_list<std::string_view> known,
                                        std::string_view what) {
  if (std::find(known.begin(), known.end(), status) != known.end()) return std::nullopt;
  return "status \"" + std::string(status) + "\" is not " + std::string(what);
}

constexpr Amount<models::Order> kOrderAmounts[] = {
    {"subtotal", &models::Order::subtotal},
    {"taxAmount", &models::Order::tax_amount},
    {"cgstAmount", &models::Order::cgst_amount},
    {"sgstAmount", &models::Order::sgst_amount},
    {"discountAmount", &models::Order::discount_amount},
    {"offerDiscountAmount", &models::Order::offer_discount_amount},
    {"loyaltyRedemptionAmount", &models::Order::loyalty_redemption_amount},
    {"loyaltyAmountRestored", &models::Order::loyalty_amount_restored},
    {"serviceCharge", &models::Order::service_charge},
    {"packagingCharge", &models::Order::packaging_charge},
    {"roundOff", &models::Order::round_off},
    {"grandTotal", &models::Order::grand_total},
    {"vatAmount", &models::Order::vat_amount},
    {"foodSubtotal", &models::Order::food_subtotal},
    {"liquorSubtotal", &models::Order::liquor_subtotal}};
constexpr std::array<OptionalAmount<models::Order>, 2> kOrderOverrides = {
    {{"serviceChargeOverride", &models::Order::service_charge_override},
     {"packagingChargeOverride", &models::Order::packaging_charge_override}}};
constexpr Amount<models::OrderItem> kLineAmounts[] = {{"unitPrice", &models::OrderItem::unit_price},
                                                      {"discountAmount", &models::OrderItem::discount_amount},
                                                      {"totalPrice", &models::OrderItem::total_price}};
constexpr Amount<models::Payment> kPaymentAmounts[] = {{"amount", &models::Payment::amount}};
constexpr std::array<OptionalAmount<models::Payment>, 2> kPaymentTendered = {
    {{"receivedAmount", &models::Payment::received_amount}, {"changeAmount", &models::Payment::change_amount}}};
constexpr Amount<models::CreditNote> kCreditNoteAmounts[] = {
    {"subtotal", &models::CreditNote::subtotal},
    {"taxAmount", &models::CreditNote::tax_amount},
    {"cgstAmount", &models::CreditNote::cgst_amount},
    {"sgstAmount", &models::CreditNote::sgst_amount},
    {"vatAmount", &models::CreditNote::vat_amount},
    {"totalAmount", &models::CreditNote::total_amount},
    {"serviceChargeRefund", &models::CreditNote::service_charge_refund},
    {"packagingChargeRefund", &models::CreditNote::packaging_charge_refund}};
constexpr Amount<models::SyncCreditNoteItem> kCreditNoteLineAmounts[] = {
    {"unitPrice", &models::SyncCreditNoteItem::unit_price}, {"totalPrice", &models::SyncCreditNoteItem::total_price}};
constexpr Amount<models::PaymentRefund> kRefundAmounts[] = {{"amount", &models::PaymentRefund::amount},
                                                            {"cgstRefunded", &models::PaymentRefund::cgst_refunded},
                                                            {"sgstRefunded", &models::PaymentRefund::sgst_refunded},
                                                            {"vatRefunded", &models::PaymentRefund::vat_refunded}};

template <class Row>
std::optional<std::string> tax_row_fault(const Row& row) {
  if (auto fault = money_fault("taxableAmount", row.taxable_amount)) return fault;
  return money_fault("taxAmount", row.tax_amount);
}

// The first record of `records` that `fault` finds wrong, as the refusal.
template <class R, class Fault>
Status first_fault(std::string_view kind, const std::vector<R>& records, Fault fault) {
  for (const R& record : records) {
    if (std::optional<std::string> why = fault(record)) return err(refusal(kind, record.id, *why));
  }
  return {};
}

Status check_values(const FullSyncBundle& b) {
  TRY(first_fault("order", b.orders, [](const models::Order& o) -> std::optional<std::string> {
    if (!orders::order_status_rank(o.status)) return status_fault(o.status, {}, "an order status");
    return amounts_fault(o, kOrderAmounts, kOrderOverrides);
  }));
  TRY(first_fault("order_item", b.order_items, [](const models::OrderItem& i) -> std::optional<std::string> {
    if (auto fault = quantity_fault(i.quantity, "refundedQty", i.refunded_qty)) return fault;
    if (auto fault = amounts_fault(i, kLineAmounts)) return fault;
    if (i.food_cost) return cost_fault("foodCost", *i.food_cost);
    return std::nullopt;
  }));
  TRY(first_fault("kot", b.kots, [](const models::SyncKot& k) {
    return status_fault(k.status, {"pending", "acknowledged", "preparing", "ready", "served", "completed", "cancelled"},
                        "a KOT status");
  }));
  TRY(first_fault("kot_item", b.kot_items, [](const models::SyncKotItem& i) {
    return quantity_fault(i.quantity, "cancelledQty", i.cancelled_qty);
  }));
  TRY(first_fault("payment", b.payments, [](const models::Payment& p) -> std::optional<std::string> {
    if (auto fault = status_fault(p.status, {"completed", "cancelled"}, "a payment status")) return fault;
    return amounts_fault(p, kPaymentAmounts, kPaymentTendered);
  }));
  TRY(first_fault("credit_note", b.credit_notes, [](const models::CreditNote& n) -> std::optional<std::string> {
    if (auto fault = status_fault(n.status, {"issued", "voided"}, "a credit note status")) return fault;
    return amounts_fault(n, kCreditNoteAmounts);
  }));
  TRY(first_fault("credit_note_item", b.credit_note_items,
                  [](const models::SyncCreditNoteItem& i) -> std::optional<std::string> {
                    if (i.quantity <= 0) return "quantity " + std::to_string(i.quantity) + " is not above 0";
                    return amounts_fault(i, kCreditNoteLineAmounts);
                  }));
  TRY(first_fault("payment_refund", b.payment_refunds,
                  [](const models::PaymentRefund& r) { return amounts_fault(r, kRefundAmounts); }));
  TRY(first_fault("order_tax_breakdown", b.order_tax_breakdowns,
                  [](const auto& row) { return tax_row_fault(row); }));
  TRY(first_fault("cn_tax_breakdown", b.credit_note_tax_breakdowns,
                  [](const auto& row) { return tax_row_fault(row); }));
  TRY(first_fault("payment_refund_tax_breakdown", b.payment_refund_tax_breakdowns,
                  [](const auto& row) { return tax_row_fault(row); }));
  return {};
}

// ---- against what the primary holds ----

using Level = LeftOut::Level;

// Who made each stored row the pass asks about, asked once per id.
class Origins {
 public:
  Origins(db::Connection& conn, std::string sender) : conn_(conn), sender_(std::move(sender)) {}

  const std::string& sender() const { return sender_; }

  // Why `id`, stored in `table`, is another terminal's row (or of no known
  // terminal); nothing when it is the sender's or not stored. A failed read
  // counts as another's: keeping a row back is always safe.
  std::optional<std::string> others(std::string_view table, const std::string& id) {
    auto& seen = cache_[std::string(table)];
    if (auto found = seen.find(id); found != seen.end()) return found->second;
    auto stored = conn_.query_optional<std::optional<std::string>>(
        "SELECT terminal_id FROM " + std::string(table) + " WHERE id = ?1", id);
    std::optional<std::string> why;
    if (!stored) {
      why = "it cannot be read here";
    } else if (*stored && (!**stored || **stored != sender_)) {
      why = "it is held here as " + (**stored ? "terminal " + ***stored + "'s" : std::string("no terminal's"));
    }
    seen.emplace(id, why);
    return why;
  }
  bool foreign(std::string_view table, const std::string& id) { return others(table, id).has_value(); }

  // Whether `table` holds a row `id`. A failed read counts as held: a held
  // row of unknown origin is already another terminal's (foreign).
  bool holds(std::string_view table, const std::string& id) {
    auto& seen = held_[std::string(table)];
    if (auto found = seen.find(id); found != seen.end()) return found->second;
    auto stored = conn_.query_optional<std::int64_t>("SELECT 1 FROM " + std::string(table) + " WHERE id = ?1", id);
    const bool held = !stored || stored->has_value();
    seen.emplace(id, held);
    return held;
  }

  // Why `id`, which `table` does not hold yet, claims what is not the
  // sender's to bring (the first of `faults` that holds), or nothing.
  std::optional<std::string> false_claim(std::string_view table, const std::string& id,
                                         std::initializer_list<std::optional<std::string>> faults) {
    for (const auto& fault : faults) {
      if (!fault) continue;
      if (holds(table, id)) return std::nullopt;
      return "a new one " + *fault;
    }
    return std::nullopt;
  }

  // Why a record's own terminal is not the sender's, or nothing.
  std::optional<std::string> terminal_fault(const std::optional<std::string>& terminal) const {
    if (terminal && *terminal == sender_) return std::nullopt;
    return "terminalId " + terminal.value_or("null") + " is not the sender's";
  }

  // Why `number` (of the series whose terminal is `owner`) is not the
  // sender's to draw, or nothing; a number of no terminal's series is none's.
  std::optional<std::string> number_fault(std::string_view field, std::string_view number,
                                          const std::optional<std::string>& owner) const {
    if (!owner || *owner == sender_) return std::nullopt;
    return std::string(field) + " " + std::string(number) + " is of terminal " + *owner + "'s series";
  }

  // A line's order: the stored one's, else the one the bundle gives it.
  std::optional<std::string> line_order(const std::string& line_id,
                                        const std::unordered_map<std::string, std::string>& pushed) {
    auto stored = conn_.query_optional<std::string>("SELECT order_id FROM order_items WHERE id = ?1", line_id);
    if (stored && *stored) return **stored;
    if (auto found = pushed.find(line_id); found != pushed.end()) return found->second;
    return std::nullopt;
  }

  // A KOT's order: the stored one's, else the one the bundle gives it.
  std::optional<std::string> kot_order(const std::string& kot_id,
                                       const std::unordered_map<std::string, std::string>& pushed) {
    auto stored = conn_.query_optional<std::string>("SELECT order_id FROM kots WHERE id = ?1", kot_id);
    if (stored && *stored) return **stored;
    if (auto found = pushed.find(kot_id); found != pushed.end()) return found->second;
    return std::nullopt;
  }

  db::Connection& conn() { return conn_; }

 private:
  db::Connection& conn_;
  std::string sender_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::optional<std::string>>> cache_;
  std::unordered_map<std::string, std::unordered_map<std::string, bool>> held_;
};

// Drops the records for which `why` finds a reason; returns how many.
template <class R, class Why>
std::size_t keep_back(LeftOut& left_out, std::string_view kind, std::vector<R>& records, Level level, Why why) {
  const auto before = records.size();
  std::erase_if(records, [&](const R& r) {
    std::optional<std::string> reason = why(r);
    if (!reason) return false;
    left_out.record(kind, r.id, *reason, level);
    return true;
  });
  return before - records.size();
}

// The reason a record was kept back, as `kept` holds it by the record's id.
const auto kept_in = [](const std::unordered_map<std::string, std::string>& kept) {
  return [&kept](const auto& r) -> std::optional<std::string> {
    if (auto found = kept.find(r.id); found != kept.end()) return found->second;
    return std::nullopt;
  };
};

// What screening the orders found out: those kept back, and (in a change)
// those of other terminals the change acts on.
struct OrderSides {
  std::unordered_map<std::string, std::string> kept;  // id -> why
  std::unordered_set<std::string> others;             // stored, another terminal's, acted on
};

// The other terminals' orders of a push that are the sides of a move its
// sender made while it ran an earlier release: a line the primary holds
// under one order that the push names under another, where the push
// carries both orders and says what the move did. A merge says it itself:
// the copy of the order the line left is merged away into the copy of the
// one it joined, whatever their stamps (the upgraded primary refused that
// release's entries of it, or the sender made it apart from its primary and
// pushes it only now: both copies are then newer than held here). For any
// other move the stamps say it: the order the line left as the primary
// holds it (under the same stamp: that release's primary took the change
// of the order the line left, and kept the line there), and the one it
// joined newer than
// held here (that release's primary refused its entry), or new. A copy read
// before a later move of either order carries an older stamp than the
// primary's, and a till that could not apply another's move holds the
// joined order under the stamp the primary gave it: both stay out as any
// other's. The joined order may stand here under the copy's stamp all the
// same where this primary refused a change of the sender's to it: its row
// came here on without the lines the refused change put there (a push the
// sender made once it ran this release to its primary of the earlier one,
// which took the row and kept the lines where it held them; a change of the
// order after the move, such as a transfer of its table, which wrote its row
// alone). The refusal is this primary's own record, kept by sender and
// order, and a till that only missed another's move has none.
std::unordered_set<std::string> sides_of_older_moves(Origins& origins, const FullSyncBundle& b,
                                                     const OrderMoves& moves) {
  std::unordered_set<std::string> sides;
  if (moves.empty()) return sides;
  std::unordered_map<std::string_view, const models::Order*> carried;
  for (const auto& o : b.orders) carried.emplace(o.id, &o);
  db::Connection& conn = origins.conn();
  const auto stands = [&](const models::Order& o, std::string_view op) {
    auto held = conn.query_one<std::int64_t>(
        "SELECT COUNT(*) FROM orders WHERE id = ?1 AND COALESCE(stamp_instant(?2) " + std::string(op) +
            " stamp_instant(updated_at), ?2 " + std::string(op) + " updated_at)",
        o.id, o.updated_at);
    return held && *held > 0;
  };
  const auto refused_here = [&](const std::string& order) {
    auto refused = conn.query_optional<std::int64_t>(
        "SELECT 1 FROM change_refusals WHERE origin = ?1 AND order_id = ?2 LIMIT 1", origins.sender(), order);
    return refused && refused->has_value();
  };
  // Whether the sender's copy of `away` is merged into its copy of `into`,
  // whose number (its id where the number could not be read) the reason
  // names (orders::kMergedIntoPrefix). A till that only missed another's
  // move holds no such copy of the order the primary moved the line out of.
  const auto merged_by_sender = [](const models::Order& away, const models::Order& into) {
    if (away.status != "cancelled" || !away.cancel_reason) return false;
    const std::string_view reason = *away.cancel_reason;
    if (!reason.starts_with(orders::kMergedIntoPrefix)) return false;
    const std::string_view rest = reason.substr(orders::kMergedIntoPrefix.size());
    const std::string_view named = rest.substr(0, rest.find(" (Table "));
    return named == into.id || named == into.order_number;
  };
  for (const auto& [from, to] : moves) {
    auto left = carried.find(from), joined = carried.find(to);
    if (left == carried.end() || joined == carried.end()) continue;
    if (!merged_by_sender(*left->second, *joined->second)) {
      if (!stands(*left->second, "=")) continue;
      if (origins.holds("orders", to) && !stands(*joined->second, ">") &&
          !(stands(*joined->second, "=") && refused_here(to))) {
        continue;
      }
    }
    for (const std::string& id : {from, to}) {
      if (origins.foreign("orders", id)) sides.insert(id);
    }
  }
  for (const auto& id : sides) {
    logger()->info("Push from {}: order {} is a side of a move it made on an earlier release; its bill comes with it",
                   origins.sender(), id);
  }
  return sides;
}

// A record new to the primary is the sender's own: it carries the sender's
// terminal id, and a number drawn from the sender's series (the allocators'
// forms: "CN-" + digits for T1 and "CN-" + T + "-" + digits for T's credit
// notes, T + "-" + digits for orders, "K-" + T + "-" + digits for KOTs), or
// it is left out with all that hangs on it. Another terminal's number would
// block that terminal's next one (credit-note numbers are unique), and
// another terminal's id would make the row that terminal's. A stored record
// of another terminal is left out of a push with all that hangs on it; a
// change may act on another terminal's order (its own payments, tickets and
// lines on it), never on its drawer or its Z.
//
// But for the two orders of a move the sender made while it ran an earlier
// release, whose primary of that release kept the moved lines where they
// were (sides_of_older_moves): a push then carries that move, and their
// rows of the bill (lines, add-ons, tickets and ticket lines, tax rows) go
// in with it, to be judged as one change of the sender's; their money and
// the rest stay the other terminals' own.
std::size_t keep_back_foreign(Origins& origins, FullSyncBundle& b, LeftOut& left_out, OrderSides& sides,
                              const std::unordered_set<std::string>& moved) {
  const bool change = left_out.one_change();
  std::size_t kept = 0;
  for (const auto& o : b.orders) {
    if (auto why = origins.others("orders", o.id)) {
      if (change || moved.contains(o.id)) {
        sides.others.insert(o.id);
      } else {
        sides.kept.emplace(o.id, "order " + o.id + " is another terminal's");
      }
    } else if (auto claim = origins.false_claim(
                   "orders", o.id,
                   {origins.terminal_fault(o.terminal_id),
                    origins.number_fault("orderNumber", o.order_number,
                                         db::numbered_series_terminal(o.order_number, ""))})) {
      left_out.record("order", o.id, *claim, Level::warn);
      sides.kept.emplace(o.id, "its order " + o.id + " is not the sender's");
    }
  }
  // A change of another terminal's lines may come without its order's row
  // (a line moved on, sent as the columns its change wrote): those lines
  // keep what they hold as well.
  if (change) {
    for (const auto& line : b.order_items) {
      if (!sides.others.contains(line.order_id) && origins.foreign("orders", line.order_id)) {
        sides.others.insert(line.order_id);
      }
    }
  }
  // Why a row of order `id` is not the sender's: its order was kept back,
  // or (a push) is another terminal's.
  const auto order_theirs = [&](const std::string& id) -> std::optional<std::string> {
    if (auto found = sides.kept.find(id); found != sides.kept.end()) return found->second;
    if (change) return std::nullopt;
    if (origins.foreign("orders", id)) return "order " + id + " is another terminal's";
    return std::nullopt;
  };
  // Why a row of the bill of order `id` is not the sender's.
  const auto bill_theirs = [&](const std::string& id) -> std::optional<std::string> {
    if (moved.contains(id)) return std::nullopt;
    return order_theirs(id);
  };
  std::unordered_map<std::string, std::string> pushed_lines;
  for (const auto& i : b.order_items) pushed_lines.emplace(i.id, i.order_id);
  kept += keep_back(left_out, "order", b.orders, Level::debug, kept_in(sides.kept));
  kept += keep_back(left_out, "order_item", b.order_items, Level::debug,
                    [&](const models::OrderItem& i) { return bill_theirs(i.order_id); });
  std::unordered_map<std::string, std::string> pushed_kots;
  for (const auto& k : b.kots) pushed_kots.emplace(k.id, k.order_id);
  std::unordered_map<std::string, std::string> kept_kots;
  for (const auto& k : b.kots) {
    if (auto why = bill_theirs(k.order_id)) {
      kept_kots.emplace(k.id, *why);
    } else if (auto claim = origins.false_claim(
                   "kots", k.id,
                   {origins.terminal_fault(k.terminal_id),
                    origins.number_fault("kotNumber", k.kot_number,
                                         db::numbered_series_terminal(k.kot_number, "K-"))})) {
      left_out.record("kot", k.id, *claim, Level::warn);
      kept_kots.emplace(k.id, "its KOT " + k.id + " is not the sender's");
    }
  }
  kept += keep_back(left_out, "kot", b.kots, Level::debug, kept_in(kept_kots));
  kept += keep_back(left_out, "kot_item", b.kot_items, Level::debug,
                    [&](const models::SyncKotItem& i) -> std::optional<std::string> {
                      if (auto found = kept_kots.find(i.kot_id); found != kept_kots.end()) return found->second;
                      auto order = origins.kot_order(i.kot_id, pushed_kots);
                      if (!order) return std::nullopt;
                      return bill_theirs(*order);
                    });
  kept += keep_back(left_out, "order_tax_breakdown", b.order_tax_breakdowns, Level::debug,
                    [&](const models::OrderTaxBreakdown& t) { return bill_theirs(t.order_id); });
  kept += keep_back(left_out, "aggregator_order", b.aggregator_orders, Level::debug,
                    [&](const models::AggregatorOrder& a) { return order_theirs(a.order_id); });
  // Money taken, credited or given back on an order is part of it. A new
  // payment is money in the drawer of the till it names, whichever order it
  // paid: only that till takes it. One that names none (an older release's)
  // is bounded by its bill alone.
  std::unordered_map<std::string, std::string> kept_payments;
  for (const auto& p : b.payments) {
    if (auto why = order_theirs(p.order_id)) {
      kept_payments.emplace(p.id, *why);
    } else if (auto claim = origins.false_claim(
                   "payments", p.id, {p.terminal_id ? origins.terminal_fault(p.terminal_id) : std::nullopt})) {
      left_out.record("payment", p.id, *claim, Level::warn);
      kept_payments.emplace(p.id, "its payment " + p.id + " is not the sender's");
    }
  }
  kept += keep_back(left_out, "payment", b.payments, Level::debug, kept_in(kept_payments));
  std::unordered_map<std::string, std::string> kept_notes;
  for (const auto& n : b.credit_notes) {
    if (auto why = order_theirs(n.original_order_id)) {
      kept_notes.emplace(n.id, *why);
    } else if (auto claim = origins.false_claim(
                   "credit_notes", n.id,
                   {origins.terminal_fault(n.terminal_id),
                    origins.number_fault("creditNoteNumber", n.credit_note_number,
                                         db::credit_note_series_terminal(n.credit_note_number))})) {
      left_out.record("credit_note", n.id, *claim, Level::warn);
      kept_notes.emplace(n.id, "its credit note " + n.id + " is not the sender's");
    }
  }
  const auto note_theirs = [&](const std::string& id) -> std::optional<std::string> {
    if (auto found = kept_notes.find(id); found != kept_notes.end()) return found->second;
    if (change) return std::nullopt;
    if (origins.foreign("credit_notes", id)) return "credit note " + id + " is another terminal's";
    return std::nullopt;
  };
  kept += keep_back(left_out, "credit_note", b.credit_notes, Level::debug, kept_in(kept_notes));
  kept += keep_back(left_out, "credit_note_item", b.credit_note_items, Level::debug,
                    [&](const models::SyncCreditNoteItem& i) { return note_theirs(i.credit_note_id); });
  std::unordered_map<std::string, std::string> kept_refunds;
  for (const auto& r : b.payment_refunds) {
    if (auto why = order_theirs(r.order_id)) {
      kept_refunds.emplace(r.id, *why);
    } else if (auto note = r.credit_note_id ? note_theirs(*r.credit_note_id) : std::nullopt) {
      kept_refunds.emplace(r.id, *note);
    } else if (auto claim = origins.false_claim("payment_refunds", r.id, {origins.terminal_fault(r.terminal_id)})) {
      left_out.record("payment_refund", r.id, *claim, Level::warn);
      kept_refunds.emplace(r.id, "its refund " + r.id + " is not the sender's");
    }
  }
  kept += keep_back(left_out, "payment_refund", b.payment_refunds, Level::debug, kept_in(kept_refunds));
  kept += keep_back(left_out, "order_offer", b.order_offers, Level::debug,
                    [&](const models::SyncOrderOffer& o) { return order_theirs(o.order_id); });
  kept += keep_back(left_out, "order_cancellation", b.order_cancellations, Level::debug,
                    [&](const models::SyncOrderCancellation& c) { return order_theirs(c.order_id); });
  // The rest of what hangs on an order goes with it.
  kept += keep_back(left_out, "order_item_addon", b.order_item_addons, Level::debug,
                    [&](const models::SyncOrderItemAddon& a) -> std::optional<std::string> {
                      auto order = origins.line_order(a.order_item_id, pushed_lines);
                      if (!order) return std::nullopt;
                      return bill_theirs(*order);
                    });
  const auto kot_or_order_theirs = [&](const std::string& kot, const std::string& order) {
    if (auto found = kept_kots.find(kot); found != kept_kots.end()) return std::optional<std::string>(found->second);
    return order_theirs(order);
  };
  kept += keep_back(left_out, "kot_cancellation", b.kot_cancellations, Level::debug,
                    [&](const models::SyncKotCancellation& c) { return kot_or_order_theirs(c.kot_id, c.order_id); });
  kept += keep_back(left_out, "kot_status_change", b.kot_status_changes, Level::debug,
                    [&](const models::SyncKotStatusChange& c) { return kot_or_order_theirs(c.kot_id, c.order_id); });
  kept += keep_back(left_out, "offer_usage", b.offer_usages, Level::debug,
                    [&](const models::SyncOfferUsage& u) { return order_theirs(u.order_id); });
  kept += keep_back(left_out, "coupon_usage", b.coupon_usages, Level::debug,
                    [&](const models::SyncCouponUsage& u) { return order_theirs(u.order_id); });
  kept += keep_back(left_out, "discount_log", b.discount_logs, Level::debug,
                    [&](const models::SyncDiscountLog& d) { return order_theirs(d.order_id); });

  // Rows that carry their terminal: a stored one is rewritten only by it,
  // and a new one is the sender's.
  auto by_id = [&](std::string_view table) {
    return [&origins, table](const auto& r) -> std::optional<std::string> {
      if (auto why = origins.others(table, r.id)) return why;
      return origins.false_claim(table, r.id, {origins.terminal_fault(r.terminal_id)});
    };
  };
  kept += keep_back(left_out, "reservation", b.reservations, Level::debug, by_id("reservations"));
  kept += keep_back(left_out, "waitlist entry", b.waitlist, Level::debug, by_id("waitlist"));
  kept += keep_back(left_out, "shift", b.shifts, Level::debug, by_id("shifts"));
  kept += keep_back(left_out, "settlement_record", b.settlement_records, Level::debug, by_id("settlement_records"));
  kept += keep_back(left_out, "purchase_order", b.purchase_orders, Level::debug, by_id("purchase_orders"));
  kept += keep_back(left_out, "cn_tax_breakdown", b.credit_note_tax_breakdowns, Level::debug,
                    [&](const models::CreditNoteTaxBreakdown& t) { return note_theirs(t.credit_note_id); });
  const auto refund_theirs = [&](const std::string& id) -> std::optional<std::string> {
    if (auto found = kept_refunds.find(id); found != kept_refunds.end()) return found->second;
    if (change) return std::nullopt;
    if (origins.foreign("payment_refunds", id)) return "refund " + id + " is another terminal's";
    return std::nullopt;
  };
  kept += keep_back(left_out, "payment_refund_tax_breakdown", b.payment_refund_tax_breakdowns, Level::debug,
                    [&](const models::PaymentRefundTaxBreakdown& t) { return refund_theirs(t.payment_refund_id); });
  // A Z report is one terminal's day: only the sender's own comes from it.
  std::unordered_map<std::string, std::string> kept_reports;
  for (const auto& z : b.z_reports) {
    if (auto why = origins.terminal_fault(z.terminal_id)) kept_reports.emplace(z.id, *why);
  }
  kept += keep_back(left_out, "z_report", b.z_reports, Level::debug, kept_in(kept_reports));
  kept += keep_back(left_out, "z_report_tax_breakdown", b.z_report_tax_breakdowns, Level::debug,
                    [&](const models::ZReportTaxBreakdown& t) -> std::optional<std::string> {
                      if (auto found = kept_reports.find(t.z_report_id); found != kept_reports.end()) {
                        return "its report " + t.z_report_id + " is not the sender's";
                      }
                      if (origins.foreign("z_reports", t.z_report_id)) {
                        return "its report " + t.z_report_id + " is another terminal's";
                      }
                      return std::nullopt;
                    });
  return kept;
}

// ---- what a copy would leave stored ----

struct StoredPart {
  std::string owner;  // the line's order, the ticket line's KOT, the KOT's order
  std::int64_t quantity = 0;
};

// A stored part as the callers' statements select it: `owner` and `quantity`.
struct StoredPartRow {
  std::string owner;
  std::optional<std::int64_t> quantity;
};
constexpr auto json_record(std::type_identity<StoredPartRow>) {
  using R = StoredPartRow;
  return json::record<R>("StoredPartRow", models::column("owner", &R::owner), models::column("quantity", &R::quantity));
}

std::optional<StoredPart> stored_part(db::Connection& conn, std::string_view sql, const std::string& id) {
  auto row = conn.query_row(sql, models::RowReader<StoredPartRow>{}, id);
  if (!row) return std::nullopt;
  return StoredPart{std::move(row->owner), row->quantity.value_or(0)};
}

// A stored line keeps its order whatever a copy says, and its quantity but
// for a newer bill's (never below what it has refunded), and takes the
// larger refunded (a ticket line: cancelled) quantity: a copy that names
// another owner for it, or whose count would pass the stored quantity, is
// left out, logged as the import logs a row it skips. A tax
// row, which the import replaces by id, stays with its owner alike. Only a
// line or KOT moved from one order to another (`moves`: the rows carry both
// orders' rows, as the act that moved it wrote both bills) names another
// order, which the import gives it where the copy of that order stands; a
// copy sent before its till heard of the merge that took its order names
// the order merged away, and the row stays where the merge put it.
template <class R, class Part, class Owner, class Moves = bool (*)(const std::string&, const std::string&)>
std::size_t leave_out_beyond_stored(
    db::Connection& conn, LeftOut& left_out, std::string_view kind, std::string_view sql, std::vector<R>& records,
    Part part, Owner owner, Moves moves = [](const std::string&, const std::string&) { return false; }) {
  const auto before = records.size();
  std::erase_if(records, [&](const R& r) {
    auto stored = stored_part(conn, sql, r.id);
    if (!stored) return false;
    std::string why;
    if (stored->owner != owner(r) && !moves(stored->owner, owner(r))) {
      why = "stored under " + stored->owner + ", not " + owner(r);
    } else if (const auto& [field, count] = part(r); field != nullptr && count > stored->quantity) {
      why = std::string(field) + " " + std::to_string(count) + " is above the stored quantity " +
            std::to_string(stored->quantity);
    } else {
      return false;
    }
    left_out.record(kind, r.id, why, Level::warn);
    return true;
  });
  return before - records.size();
}

std::size_t leave_out_impossible(db::Connection& conn, FullSyncBundle& b, LeftOut& left_out) {
  using Count = std::pair<const char*, std::int64_t>;
  const auto none = [](const auto&) { return Count{nullptr, 0}; };
  std::unordered_set<std::string_view> carried;
  for (const auto& o : b.orders) carried.insert(o.id);
  // `from` holds the row here, the copy names `to`. A line or ticket of an
  // order merged away here followed the merge; a till that had not heard of
  // it still names the order it was on, and may send that copy again (its
  // change after its push, or the other way round): the same row, which the
  // import keeps where it is and lets gain what it gains.
  const auto moved = [&](const std::string& from, const std::string& to) {
    if (carried.contains(from) && carried.contains(to)) return true;
    auto into = orders::merged_into(conn, to);
    return into && *into && **into == from;
  };
  std::size_t left = 0;
  left += leave_out_beyond_stored(
      conn, left_out, "order_item", "SELECT order_id AS owner, quantity FROM order_items WHERE id = ?1",
      b.order_items, [](const models::OrderItem& i) { return Count{"refundedQty", i.refunded_qty}; },
      [](const models::OrderItem& i) { return i.order_id; }, moved);
  left += leave_out_beyond_stored(
      conn, left_out, "kot", "SELECT order_id AS owner, NULL AS quantity FROM kots WHERE id = ?1", b.kots, none,
      [](const models::SyncKot& k) { return k.order_id; }, moved);
  left += leave_out_beyond_stored(
      conn, left_out, "kot_item", "SELECT kot_id AS owner, quantity FROM kot_items WHERE id = ?1", b.kot_items,
      [](const models::SyncKotItem& i) { return Count{"cancelledQty", i.cancelled_qty}; },
      [](const models::SyncKotItem& i) { return i.kot_id; });
  left += leave_out_beyond_stored(
      conn, left_out, "order_tax_breakdown",
      "SELECT order_id AS owner, NULL AS quantity FROM order_tax_breakdown WHERE id = ?1", b.order_tax_breakdowns,
      none, [](const models::OrderTaxBreakdown& t) { return t.order_id; });
  left += leave_out_beyond_stored(
      conn, left_out, "cn_tax_breakdown",
      "SELECT credit_note_id AS owner, NULL AS quantity FROM credit_note_tax_breakdown WHERE id = ?1",
      b.credit_note_tax_breakdowns, none, [](const models::CreditNoteTaxBreakdown& t) { return t.credit_note_id; });
  left += leave_out_beyond_stored(
      conn, left_out, "payment_refund_tax_breakdown",
      "SELECT payment_refund_id AS owner, NULL AS quantity FROM payment_refund_tax_breakdown WHERE id = ?1",
      b.payment_refund_tax_breakdowns, none,
      [](const models::PaymentRefundTaxBreakdown& t) { return t.payment_refund_id; });
  left += leave_out_beyond_stored(
      conn, left_out, "z_report_tax_breakdown",
      "SELECT z_report_id AS owner, NULL AS quantity FROM z_report_tax_breakdown WHERE id = ?1",
      b.z_report_tax_breakdowns, none, [](const models::ZReportTaxBreakdown& t) { return t.z_report_id; });
  return left;
}

// ---- what a whole copy leaves out with its owner ----

// Each row of an order's family whose owner (its order, line, ticket,
// payment, refund or note) the copy no longer carries, once the screen left
// out what it did, and which is not held here either: the import would
// meet it as a row of no owner. Left out quietly with its owner, the rows
// hanging on it after it; how many.
std::size_t leave_out_ownerless(Origins& origins, FullSyncBundle& b, LeftOut& left_out) {
  using Ids = std::unordered_set<std::string>;
  const auto ids = [](const auto& rows) {
    Ids out;
    for (const auto& r : rows) out.insert(r.id);
    return out;
  };
  // Why `id` is an owner neither carried nor held, or nothing.
  const auto missing = [&](std::string_view what, std::string_view table, const Ids& carried,
                           const std::optional<std::string>& id) -> std::optional<std::string> {
    if (!id || carried.contains(*id) || origins.holds(table, *id)) return std::nullopt;
    return "its " + std::string(what) + " " + *id + " is neither pushed nor held here";
  };
  const auto first = [](std::initializer_list<std::optional<std::string>> reasons) -> std::optional<std::string> {
    for (const auto& r : reasons) {
      if (r) return r;
    }
    return std::nullopt;
  };
  std::size_t left = 0;
  const Ids orders = ids(b.orders);
  const auto of_order = [&](const std::string& order) { return missing("order", "orders", orders, order); };
  left += keep_back(left_out, "order_item", b.order_items, Level::debug,
                    [&](const models::OrderItem& i) { return of_order(i.order_id); });
  const Ids lines = ids(b.order_items);
  const auto of_line = [&](const std::optional<std::string>& line) {
    return missing("line", "order_items", lines, line);
  };
  left += keep_back(left_out, "order_item_addon", b.order_item_addons, Level::debug,
                    [&](const models::SyncOrderItemAddon& a) { return of_line(a.order_item_id); });
  left += keep_back(left_out, "kot", b.kots, Level::debug, [&](const models::SyncKot& k) { return of_order(k.order_id); });
  const Ids kots = ids(b.kots);
  const auto of_kot = [&](const std::string& kot) { return missing("KOT", "kots", kots, kot); };
  left += keep_back(left_out, "kot_item", b.kot_items, Level::debug, [&](const models::SyncKotItem& i) {
    return first({of_kot(i.kot_id), of_line(i.order_item_id)});
  });
  left += keep_back(left_out, "kot_status_change", b.kot_status_changes, Level::debug,
                    [&](const models::SyncKotStatusChange& c) { return of_kot(c.kot_id); });
  left += keep_back(left_out, "kot_cancellation", b.kot_cancellations, Level::debug,
                    [&](const models::SyncKotCancellation& c) { return of_kot(c.kot_id); });
  left += keep_back(left_out, "payment", b.payments, Level::debug,
                    [&](const models::Payment& p) { return of_order(p.order_id); });
  left += keep_back(left_out, "credit_note", b.credit_notes, Level::debug,
                    [&](const models::CreditNote& n) { return of_order(n.original_order_id); });
  const Ids payments = ids(b.payments);
  const Ids notes = ids(b.credit_notes);
  left += keep_back(left_out, "payment_refund", b.payment_refunds, Level::debug, [&](const models::PaymentRefund& r) {
    return first({of_order(r.order_id), missing("payment", "payments", payments, r.original_payment_id),
                  missing("credit note", "credit_notes", notes, r.credit_note_id)});
  });
  const Ids refunds = ids(b.payment_refunds);
  left += keep_back(left_out, "payment_refund_tax_breakdown", b.payment_refund_tax_breakdowns, Level::debug,
                    [&](const models::PaymentRefundTaxBreakdown& t) {
                      return missing("refund", "payment_refunds", refunds, t.payment_refund_id);
                    });
  left += keep_back(left_out, "credit_note_item", b.credit_note_items, Level::debug,
                    [&](const models::SyncCreditNoteItem& i) {
                      return first({missing("credit note", "credit_notes", notes, i.credit_note_id),
                                    of_line(i.order_item_id)});
                    });
  left += keep_back(left_out, "cn_tax_breakdown", b.credit_note_tax_breakdowns, Level::debug,
                    [&](const models::CreditNoteTaxBreakdown& t) {
                      return missing("credit note", "credit_notes", notes, t.credit_note_id);
                    });
  left += keep_back(left_out, "order_tax_breakdown", b.order_tax_breakdowns, Level::debug,
                    [&](const models::OrderTaxBreakdown& t) { return of_order(t.order_id); });
  left += keep_back(left_out, "aggregator_order", b.aggregator_orders, Level::debug,
                    [&](const models::AggregatorOrder& a) { return of_order(a.order_id); });
  left += keep_back(left_out, "order_offer", b.order_offers, Level::debug,
                    [&](const models::SyncOrderOffer& o) { return of_order(o.order_id); });
  left += keep_back(left_out, "offer_usage", b.offer_usages, Level::debug,
                    [&](const models::SyncOfferUsage& u) { return of_order(u.order_id); });
  left += keep_back(left_out, "order_cancellation", b.order_cancellations, Level::debug,
                    [&](const models::SyncOrderCancellation& c) { return of_order(c.order_id); });
  left += keep_back(left_out, "bottle_pour", b.bottle_pours, Level::debug,
                    [&](const models::SyncBottlePour& p) { return of_line(p.order_item_id); });
  return left;
}

// A stored line as a line of another terminal's order must keep it.
struct StoredLine {
  std::string item_id;
  std::string item_name;
  double unit_price = 0;
  std::optional<std::string> variant_id;
};
constexpr auto json_record(std::type_identity<StoredLine>) {
  using R = StoredLine;
  return json::record<R>("StoredLine", models::column("item_id", &R::item_id),
                         models::column("item_name", &R::item_name), models::column("unit_price", &R::unit_price),
                         models::column("variant_id", &R::variant_id));
}

// A change may add to another terminal's order, cut its lines and move them
// on, but no command rings a line up again as another dish or at another
// price: the first line of such an order that a copy would make so.
Status check_lines_of_others(db::Connection& conn, const FullSyncBundle& b, const OrderSides& sides) {
  if (sides.others.empty()) return {};
  for (const auto& line : b.order_items) {
    if (!sides.others.contains(line.order_id)) continue;
    auto stored = conn.query_row("SELECT item_id, item_name, unit_price, variant_id FROM order_items WHERE id = ?1",
                                 models::RowReader<StoredLine>{}, line.id);
    if (!stored) continue;  // a new line, or one read as the import will find it
    std::optional<std::string> why;
    if (stored->item_id != line.item_id || stored->item_name != line.item_name) {
      why = "item " + line.item_id + " is not the " + stored->item_id + " it holds";
    } else if (commands::to_paise(stored->unit_price) != commands::to_paise(line.unit_price)) {
      why = "unitPrice " + commands::money_text(line.unit_price) + " is not the " +
            commands::money_text(stored->unit_price) + " it holds";
    } else if (stored->variant_id != line.variant_id) {
      why = "variantId " + line.variant_id.value_or("null") + " is not the " + stored->variant_id.value_or("null") +
            " it holds";
    }
    if (why) return err(refusal("order_item", line.id, *why + " on another terminal's order " + line.order_id));
  }
  return {};
}

// The first order whose newer copy would lower its stored status, unless
// the same rows take back one of its payments (a payment cancelled reopens
// its bill).
Status check_statuses(Origins& origins, const FullSyncBundle& b) {
  for (const auto& o : b.orders) {
    // The same newer-copy rule as the order merge, so a copy that the merge
    // would pass over (one a merge stands over) is never refused.
    auto stored = origins.conn().query_optional<std::string>(
        "SELECT status FROM orders WHERE id = ?1 AND COALESCE(julianday(?2) > julianday(updated_at), "
        "?2 > updated_at) AND NOT " + orders::merged_away_sql("orders"),
        o.id, o.updated_at);
    if (!stored || !*stored) continue;
    const auto was = orders::order_status_rank(**stored);
    const auto next = orders::order_status_rank(o.status);
    if (!was || !next || *next >= *was) continue;
    const bool reopened = std::any_of(b.payments.begin(), b.payments.end(), [&](const models::Payment& p) {
      if (p.order_id != o.id || p.status != "cancelled") return false;
      auto held = origins.conn().query_optional<std::string>("SELECT status FROM payments WHERE id = ?1", p.id);
      return held && *held && **held == "completed";
    });
    if (!reopened) return err(refusal("order", o.id, "status cannot go back from " + **stored + " to " + o.status));
  }
  return {};
}

// ---- users, grants and settings ----

// Whether the primary holds a user `id`. A failed read counts as held:
// leaving a copy out is always safe.
bool holds_user(db::Connection& conn, const std::string& id) {
  auto held = conn.query_optional<std::int64_t>("SELECT 1 FROM users WHERE id = ?1", id);
  return !held || held->has_value();
}

// The primary's id of a role named `name` that gives no more than the
// floor's work: no owner or manager, and none of its grants here manages
// users, roles or the restaurant's settings (a station's own printer is
// not management).
std::optional<std::string> plain_role_id(db::Connection& conn, const std::string& name) {
  if (name == "owner" || name == "manager") return std::nullopt;
  auto id = conn.query_optional<std::string>("SELECT id FROM roles WHERE name = ?1", name);
  if (!id || !*id) return std::nullopt;
  auto managing = conn.query_one<std::int64_t>(
      "SELECT COUNT(*) FROM role_permissions_v2 g JOIN permissions p ON p.id = g.permission_id "
      "WHERE g.role_id = ?1 AND p.code IN ('user:create', 'user:edit', 'user:delete', 'user:reset_password', "
      "'user:assign_role', 'user:unlock_account', 'roles:manage', 'settings:edit_restaurant', "
      "'settings:edit_billing', 'settings:edit_security', 'settings:edit_aggregators')",
      **id);
  if (!managing || *managing != 0) return std::nullopt;
  return **id;
}

// Returns how many copies of stored users were left out.
std::size_t screen_users(db::Connection& conn, FullSyncBundle& b) {
  // Who signs in, and as whom, is the primary's to change: a copy of a
  // user it holds changes nothing of it, whatever its time.
  const std::size_t stored = std::erase_if(b.users, [&](const models::SyncUser& user) {
    if (!holds_user(conn, user.id)) return false;
    logger()->debug("Push: left out the copy of stored user {}", user.id);
    return true;
  });
  for (auto& user : b.users) {
    if (auto role_id = plain_role_id(conn, user.role)) {
      user.role_id = *role_id;
      continue;
    }
    logger()->info("Push: new user {} ({}) added inactive as a waiter, not as '{}'", user.id, user.username,
                   user.role);
    user.role = "waiter";
    auto waiter = conn.query_optional<std::string>("SELECT id FROM roles WHERE name = 'waiter'");
    user.role_id = waiter && *waiter ? std::optional<std::string>(**waiter) : std::nullopt;
    user.is_active = false;
  }
  return stored;
}

// What of the restaurant's set-up the rows carry, from another terminal
// than this one: its first piece's name, or nothing.
std::optional<std::string> set_up_carried(const FullSyncBundle& b) {
  if (b.settings) return "settings";
  if (!b.role_permissions.empty()) return "rolePermissions";
  if (b.master_data && !b.master_data->empty()) return "masterData";
  if (!b.users.empty()) return "users";
  return std::nullopt;
}

}  // namespace

Status screen_received(db::Connection& conn, FullSyncBundle& bundle, Carried carried, OrderMoves* moves) {
  const std::string own = db::get_terminal_id_or_default(conn);
  const bool from_here = bundle.terminal_id == own;
  if (carried == Carried::whole_copy && from_here) {
    return err(refusal("terminal", bundle.terminal_id, "a push never comes from this terminal itself"));
  }
  // The restaurant's set-up is this terminal's own to change: a change of
  // another's that carries it is refused (a push carries it whole, and it is
  // left out of it below).
  if (carried == Carried::one_change && !from_here) {
    if (auto set_up = set_up_carried(bundle)) {
      return err(refusal(*set_up, bundle.terminal_id, "the restaurant's set-up comes from the primary alone"));
    }
  }
  TRY(check_values(bundle));
  // A change is taken whole: every record's bounds hold before any text of
  // it goes into a refusal.
  if (carried == Carried::one_change) TRY(check_pushed_records(bundle));
  LeftOut left_out(carried, bundle.terminal_id);
  Origins origins(conn, bundle.terminal_id);
  OrderSides sides;
  const OrderMoves carried_moves = carried == Carried::whole_copy ? TRY(moves_carried(conn, bundle)) : OrderMoves{};
  const auto moved = sides_of_older_moves(origins, bundle, carried_moves);
  std::size_t kept = keep_back_foreign(origins, bundle, left_out, sides, moved);
  kept += keep_back_foreign_ledgers(conn, bundle, left_out);
  kept += keep_back_foreign_audit_rows(conn, bundle, left_out);
  const std::size_t impossible = leave_out_impossible(conn, bundle, left_out);
  if (left_out.refusal()) return err(*left_out.refusal());
  // Only the sender's own orders and new ones are left to look at, and in a
  // change the other terminals' orders it acts on.
  TRY(check_lines_of_others(conn, bundle, sides));
  // A push holds a copy of each of the sender's own orders as it stands; a
  // change may come from a till that had not heard of another's move yet,
  // whose bill the merge then holds open for its balance (order_relay.hpp).
  if (carried == Carried::whole_copy) TRY(check_statuses(origins, bundle));
  // What another terminal made and the import would pass over is not the
  // sender's to answer for.
  if (carried == Carried::whole_copy) TRY(check_pushed_records(bundle));
  // The sender's own rows are bounded all the same; only then does what no
  // longer has its owner go with it.
  const std::size_t ownerless = carried == Carried::whole_copy ? leave_out_ownerless(origins, bundle, left_out) : 0;
  derive_pushed_customers(conn, bundle, left_out);
  if (left_out.refusal()) return err(*left_out.refusal());
  if (carried == Carried::one_change) return {};
  const std::size_t grants = bundle.role_permissions.size();
  bundle.role_permissions.clear();
  const bool had_settings = bundle.settings.has_value();
  bundle.settings.reset();
  bundle.master_data.reset();
  const std::size_t users = screen_users(conn, bundle);
  logger()->info("Push from {}: kept back {} records of other terminals, {} beyond their stored lines, {} of no "
                 "owner here, {} role grants, {} stored users{}",
                 bundle.terminal_id, kept, impossible, ownerless, grants, users, had_settings ? " and the settings" : "");
  if (moves != nullptr) *moves = carried_moves;
  return {};
}

}  // namespace tavolyn::sync::full_sync
