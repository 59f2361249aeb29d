#include "sync/full_sync/push_screens.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "common/log.hpp"
#include "common/utf8.hpp"
#include "records/money.hpp"
#include "records/payments/payment_rules.hpp"

namespace tavolyn::sync::full_sync {
namespace {

auto logger() { return log::get("tavolyn_lib::sync::full_sync"); }

std::string refusal(std::string_view kind, std::string_view id, std::string_view reason) {
  return refusal_text(kind, id, reason);
}

// "creditTransactions" -> "credit_transaction", "categories" -> "category".
std::string kind_of(std::string_view list) {
  std::string out;
  for (char c : list) {
    if (std::isupper(static_cast<unsigned char>(c))) {
      out += '_';
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else {
      out += c;
    }
  }
  if (out.ends_with("ies")) {
    out.replace(out.size() - 3, 3, "y");
  } else if (out.ends_with("s")) {
    out.pop_back();
  }
  return out;
}

// ---- what any record may hold ----

// The lists whose every number is 0 or more but the fields named: what no
// command stores below 0. A list not named here is only bounded.
struct SignRule {
  std::string_view list;
  std::array<std::string_view, 5> signed_fields{};
};

// The fields a family names as its own rule (payment_rules.hpp), as a row of the table.
template <std::size_t N>
constexpr std::array<std::string_view, 5> family_fields(const std::array<std::string_view, N>& named) {
  static_assert(N <= 5);
  std::array<std::string_view, 5> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = named[i];
  return out;
}
constexpr SignRule kSignRules[] = {
    {"orders", {"roundOff"}},
    {"orderItems"},
    {"kots"},
    {"kotItems"},
    {"payments"},
    {"creditNotes"},
    {"paymentRefunds", family_fields(payments::kRefundFieldsBelowZero)},
    {"aggregatorOrders"},
    {"zReports", {"expectedCash", "cashVariance", "roundOffTotal", "netAfterRefunds", "taxAfterRefunds"}},
    {"reservations"},
    {"waitlist"},
    {"orderTaxBreakdowns"},
    {"creditNoteTaxBreakdowns"},
    {"paymentRefundTaxBreakdowns"},
    {"zReportTaxBreakdowns"},
    // A ledger's movement has its kind's sign (ledger_kind_fault); a balance
    // may run below 0 (a reversal after a payment, points two tills apart
    // each took of what she held: owed, as the judge keeps them).
    {"creditTransactions", {"amount", "balanceAfter"}},
    {"purchaseOrders"},
    {"purchaseOrderItems"},
    {"customers", {"creditBalance", "loyaltyPoints"}},
    {"orderItemAddons"},
    {"orderOffers"},
    {"creditNoteItems"},
    {"orderCancellations"},
    {"kotCancellations"},
    {"loyaltyTransactions", {"points", "balanceAfter"}},
    {"couponUsages"},
    {"offerUsages"},
    {"discountLogs"},
    {"shifts", {"expectedCash", "cashVariance"}},
    {"cashDeclarations", {"expectedCash", "variance"}},
    {"cashEntries"},
    {"settlementRecords", {"difference"}},
    {"bottlePours"},
    {"openBottles"},
    {"physicalCountItems", {"varianceMl", "varianceValue"}},
    {"foodWastageRecords"},
    {"barWastageRecords"},
    {"dailyAggregates"},
};

const SignRule* sign_rule(std::string_view list) {
  for (const SignRule& rule : kSignRules) {
    if (rule.list == list) return &rule;
  }
  return nullptr;
}

bool may_be_negative(const SignRule* rule, std::string_view field) {
  if (rule == nullptr) return true;
  return std::find(rule->signed_fields.begin(), rule->signed_fields.end(), field) != rule->signed_fields.end();
}

// The texts that hold a JSON document or a platform's payload.
constexpr std::string_view kDocumentFields[] = {
    "platformData",   "payload",     "rawData",     "noticeId",        "details",        "paymentBreakdown",
    "denominationBreakdown", "shiftBreakdown", "denominations", "byPaymentMethod", "byOrderType", "byCategory",
    "hourlySales",    "expectedFeeBreakdown", "itemsAffected", "oldValue",  "newValue",      "errorMessage"};

std::size_t text_cap(std::string_view field) {
  const bool document = std::find(std::begin(kDocumentFields), std::end(kDocumentFields), field) !=
                        std::end(kDocumentFields);
  return document ? kMaxPushedDocumentChars : kMaxPushedTextChars;
}

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
std::optional<std::string> value_fault(std::string_view field, const T& value, const SignRule* rule) {
  if constexpr (is_optional<T>::value) {
    if (!value) return std::nullopt;
    return value_fault(field, *value, rule);
  } else if constexpr (std::is_same_v<T, std::string>) {
    // A character is at least one byte: only a long text is looked at.
    if (value.size() <= kMaxPushedTextChars) return std::nullopt;
    const std::size_t cap = text_cap(field);
    if (value.size() <= cap || count_code_points(value) <= cap) return std::nullopt;
    return std::string(field) + " is longer than " + std::to_string(cap) + " characters";
  } else if constexpr (std::is_floating_point_v<T>) {
    if (auto fault = commands::cost_fault(field, value)) return fault;
    if (value < 0 && !may_be_negative(rule, field)) {
      return std::string(field) + " " + commands::money_text(value) + " is below 0";
    }
    return std::nullopt;
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
    constexpr auto kMax = static_cast<std::int64_t>(commands::kMaxQuantity);
    const auto wide = static_cast<std::int64_t>(value);
    if (wide > kMax || wide < -kMax) {
      return std::string(field) + " is beyond " + std::to_string(kMax) + " either way";
    }
    if (wide < 0 && !may_be_negative(rule, field)) return std::string(field) + " " + std::to_string(wide) + " is below 0";
    return std::nullopt;
  } else {
    return std::nullopt;
  }
}

template <class R>
std::string record_id(const R& record, std::size_t position) {
  if constexpr (requires { record.id; }) {
    using Id = std::remove_cvref_t<decltype(record.id)>;
    if constexpr (std::is_same_v<Id, std::string>) {
      return record.id;
    } else if constexpr (std::is_integral_v<Id>) {
      return std::to_string(record.id);
    }
  }
  return "#" + std::to_string(position);
}

template <class R>
std::optional<std::string> list_fault(std::string_view list, const std::vector<R>& records) {
  const SignRule* rule = sign_rule(list);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const R& record = records[i];
    std::optional<std::string> fault;
    json::for_each_field(json::record_spec<R>.fields, [&](const auto& field) {
      if (!fault) fault = value_fault(field.key, record.*(field.member), rule);
    });
    if (fault) return refusal(kind_of(list), record_id(record, i), *fault);
  }
  return std::nullopt;
}

template <class T>
struct ListOf : std::false_type {};
template <class R>
struct ListOf<std::vector<R>> : std::true_type {
  using Record = R;
};

// ---- what a ledger row's kind asks ----

enum class Movement { raises, lowers, either };

struct LedgerKind {
  std::string_view type;
  Movement movement;
};
// As the credit commands book them: a bill on credit raises what the
// customer owes, a payment and a reversal lower it, an adjustment and a void
// (the opposite of an earlier row) go either way.
constexpr LedgerKind kCreditKinds[] = {{"charge", Movement::raises},
                                       {"payment", Movement::lowers},
                                       {"reversal", Movement::lowers},
                                       {"adjustment", Movement::either},
                                       {"void", Movement::either}};
// As the loyalty commands book them.
constexpr LedgerKind kLoyaltyKinds[] = {{"earn", Movement::raises},
                                        {"restore", Movement::raises},
                                        {"redeem", Movement::lowers},
                                        {"reversal", Movement::lowers},
                                        {"expire", Movement::lowers}};

template <std::size_t N, class Amount>
std::optional<std::string> ledger_kind_fault(const LedgerKind (&kinds)[N], std::string_view type,
                                             std::string_view field, Amount amount) {
  for (const LedgerKind& kind : kinds) {
    if (kind.type != type) continue;
    if (kind.movement == Movement::raises && !(amount > 0)) {
      return std::string(field) + " of a " + std::string(type) + " must be above 0";
    }
    if (kind.movement == Movement::lowers && !(amount < 0)) {
      return std::string(field) + " of a " + std::string(type) + " must be below 0";
    }
    return std::nullopt;
  }
  return "transactionType \"" + std::string(type) + "\" is not a known kind";
}

template <class R, class Fault>
std::optional<std::string> first_fault(std::string_view kind, const std::vector<R>& records, Fault fault) {
  for (const R& record : records) {
    if (auto why = fault(record)) return refusal(kind, record.id, *why);
  }
  return std::nullopt;
}

std::optional<std::string> kind_faults(const FullSyncBundle& b) {
  if (auto f = first_fault("credit_transaction", b.credit_transactions, [](const models::CreditTransaction& t) {
        return ledger_kind_fault(kCreditKinds, t.transaction_type, "amount", t.amount);
      })) {
    return f;
  }
  if (auto f = first_fault("loyalty_transaction", b.loyalty_transactions,
                           [](const models::SyncLoyaltyTransaction& t) {
                             return ledger_kind_fault(kLoyaltyKinds, t.transaction_type, "points", t.points);
                           })) {
    return f;
  }
  if (auto f = first_fault("cash_entry", b.cash_entries, [](const models::SyncCashEntry& e) -> std::optional<std::string> {
        if (e.entry_type != "cash_in" && e.entry_type != "cash_out") {
          return "entryType \"" + e.entry_type + "\" is not cash_in or cash_out";
        }
        if (!(e.amount > 0)) return "amount " + commands::money_text(e.amount) + " is not above 0";
        return std::nullopt;
      })) {
    return f;
  }
  if (auto f = first_fault("payment_refund", b.payment_refunds, [](const models::PaymentRefund& r) {
        return payments::refund_round_off_fault(r.amount, r.round_off);
      })) {
    return f;
  }
  // As a payment is taken: only a complimentary one may be of nothing.
  return first_fault("payment", b.payments, [](const models::Payment& p) -> std::optional<std::string> {
    if (p.amount > 0 || p.payment_method == "complimentary") return std::nullopt;
    return "amount " + commands::money_text(p.amount) + " is not above 0";
  });
}

// ---- whose ledger rows ----

class SendersRecords {
 public:
  SendersRecords(db::Connection& conn, const FullSyncBundle& b) : conn_(conn), sender_(b.terminal_id) {
    // What the order screen left of the pushed orders is the sender's.
    for (const auto& o : b.orders) pushed_orders_.insert(o.id);
    for (const auto& i : b.order_items) pushed_lines_.emplace(i.id, i.order_id);
  }

  const std::string& sender() const { return sender_; }

  bool order(const std::string& id) {
    if (pushed_orders_.contains(id)) return true;
    if (auto found = stored_orders_.find(id); found != stored_orders_.end()) return found->second;
    auto stored = conn_.query_optional<std::optional<std::string>>("SELECT terminal_id FROM orders WHERE id = ?1", id);
    const bool senders = stored && *stored && **stored && ***stored == sender_;
    stored_orders_.emplace(id, senders);
    return senders;
  }

  // The order of a line, pushed or stored.
  std::optional<std::string> order_of_line(const std::string& line) {
    if (auto found = pushed_lines_.find(line); found != pushed_lines_.end()) return found->second;
    auto stored = conn_.query_optional<std::string>("SELECT order_id FROM order_items WHERE id = ?1", line);
    if (stored && *stored) return **stored;
    return std::nullopt;
  }

  // Whether `table` holds a row `id`; a failed read counts as held, so that
  // the row goes on to the import, which never changes a stored one of these.
  bool holds(std::string_view table, const std::string& id) {
    auto held = conn_.query_optional<std::int64_t>("SELECT 1 FROM " + std::string(table) + " WHERE id = ?1", id);
    return !held || held->has_value();
  }

  std::optional<std::string> terminal_fault(const std::optional<std::string>& terminal) const {
    if (terminal && *terminal == sender_) return std::nullopt;
    return "terminalId " + terminal.value_or("null") + " is not the sender's";
  }

  std::optional<std::string> order_fault(const std::optional<std::string>& order_id) {
    if (!order_id || order(*order_id)) return std::nullopt;
    return "orderId " + *order_id + " is not an order of the sender's";
  }

  // An order held here, whoever's: what a till may give back of any order
  // it refunds or cancels.
  std::optional<std::string> known_order_fault(const std::optional<std::string>& order_id) {
    if (!order_id || pushed_orders_.contains(*order_id) || holds("orders", *order_id)) return std::nullopt;
    return "orderId " + *order_id + " is no order known here";
  }

 private:
  db::Connection& conn_;
  std::string sender_;
  std::unordered_set<std::string> pushed_orders_;
  std::unordered_map<std::string, std::string> pushed_lines_;
  std::unordered_map<std::string, bool> stored_orders_;
};

// Drops each record new to `table` for which `fault` finds a reason.
template <class R, class Fault>
std::size_t leave_out_new(SendersRecords& own, LeftOut& left_out, std::string_view kind, std::string_view table,
                          std::vector<R>& records, Fault fault) {
  const auto before = records.size();
  std::erase_if(records, [&](const R& r) {
    std::optional<std::string> why = fault(r);
    if (!why || own.holds(table, r.id)) return false;
    left_out.record(kind, r.id, "a new one " + *why, LeftOut::Level::warn);
    return true;
  });
  return before - records.size();
}

}  // namespace

std::string refusal_text(std::string_view kind, std::string_view id, std::string_view why) {
  return "Refused " + std::string(kind) + " " + std::string(id) + ": " + std::string(why);
}

void LeftOut::record(std::string_view kind, std::string_view id, const std::string& why, Level level) {
  if (one_change()) {
    if (!refusal_) refusal_ = refusal_text(kind, id, why);
    return;
  }
  if (level == Level::warn) {
    logger()->warn("Push from {}: left out {} {}: {}", sender_, kind, id, why);
  } else {
    logger()->debug("Push from {}: left out {} {}: {}", sender_, kind, id, why);
  }
}

Status check_pushed_records(const FullSyncBundle& bundle) {
  std::optional<std::string> fault;
  json::for_each_field(json::record_spec<FullSyncBundle>.fields, [&](const auto& field) {
    using T = typename std::remove_cvref_t<decltype(field)>::value_type;
    if constexpr (ListOf<T>::value) {
      if constexpr (json::Record<typename ListOf<T>::Record>) {
        if (!fault) fault = list_fault(field.key, bundle.*(field.member));
      }
    }
  });
  if (!fault) fault = kind_faults(bundle);
  if (fault) return err(*fault);
  return {};
}

std::size_t keep_back_foreign_ledgers(db::Connection& conn, FullSyncBundle& b, LeftOut& left_out) {
  SendersRecords own(conn, b);
  std::size_t kept = 0;
  kept += leave_out_new(own, left_out, "credit_transaction", "credit_transactions", b.credit_transactions,
                        [&](const models::CreditTransaction& t) -> std::optional<std::string> {
                          if (auto fault = own.terminal_fault(t.terminal_id)) return fault;
                          // A bill on credit and its reversal belong to their order.
                          if (!t.order_id && (t.transaction_type == "charge" || t.transaction_type == "reversal")) {
                            return "a " + t.transaction_type + " that names no order";
                          }
                          // A refund on any till takes back the credit of the
                          // order it refunds, whoever's; the judge holds what
                          // it takes back to the order's charges.
                          if (t.transaction_type == "reversal" || t.transaction_type == "void") {
                            return own.known_order_fault(t.order_id);
                          }
                          return own.order_fault(t.order_id);
                        });
  kept += leave_out_new(own, left_out, "loyalty_transaction", "loyalty_transactions", b.loyalty_transactions,
                        [&](const models::SyncLoyaltyTransaction& t) -> std::optional<std::string> {
                          // Likewise the points a refund or a cancellation
                          // takes back or gives back (held to the order's
                          // earns and redemptions by the judge).
                          if (t.order_id && (t.transaction_type == "reversal" || t.transaction_type == "restore")) {
                            return own.known_order_fault(t.order_id);
                          }
                          if (t.order_id) return own.order_fault(t.order_id);
                          // Only letting points expire needs no order.
                          if (t.transaction_type == "expire") return std::nullopt;
                          return "a " + t.transaction_type + " that names no order";
                        });
  // A coupon's use is booked on the order the coupon went on, by the till
  // that took the order.
  kept += leave_out_new(own, left_out, "coupon_usage", "coupon_usages", b.coupon_usages,
                        [&](const models::SyncCouponUsage& u) { return own.order_fault(u.order_id); });
  kept += leave_out_new(own, left_out, "bottle_pour", "bottle_pours", b.bottle_pours,
                        [&](const models::SyncBottlePour& p) -> std::optional<std::string> {
                          if (!p.order_item_id) return std::nullopt;
                          auto order = own.order_of_line(*p.order_item_id);
                          if (!order) return "orderItemId " + *p.order_item_id + " is no line known here";
                          return own.order_fault(order);
                        });
  kept += leave_out_new(own, left_out, "cash_entry", "cash_entries", b.cash_entries,
                        [&](const models::SyncCashEntry& e) { return own.terminal_fault(e.terminal_id); });
  // A declaration that names no terminal is the sender's (the import says so).
  kept += leave_out_new(own, left_out, "cash_declaration", "cash_declarations", b.cash_declarations,
                        [&](const models::SyncCashDeclaration& d) -> std::optional<std::string> {
                          if (!d.terminal_id) return std::nullopt;
                          return own.terminal_fault(d.terminal_id);
                        });
  kept += leave_out_new(own, left_out, "food_wastage_record", "food_wastage_records", b.food_wastage_records,
                        [&](const models::SyncFoodWastageRecord& w) { return own.terminal_fault(w.terminal_id); });
  return kept;
}

std::size_t keep_back_foreign_audit_rows(db::Connection& conn, FullSyncBundle& b, LeftOut& left_out) {
  SendersRecords own(conn, b);
  return leave_out_new(own, left_out, "audit_log", "audit_logs", b.audit_logs,
                       [&](const models::AuditLog& row) -> std::optional<std::string> {
                         if (!row.terminal_id) return std::nullopt;
                         return own.terminal_fault(row.terminal_id);
                       });
}

void derive_pushed_customers(db::Connection& conn, FullSyncBundle& b, LeftOut& left_out) {
  std::unordered_map<std::string, std::int64_t> points;
  for (const auto& t : b.loyalty_transactions) points[t.customer_id] += t.points;
  for (auto& c : b.customers) {
    // The import never changes a stored customer.
    auto held = conn.query_optional<std::int64_t>("SELECT 1 FROM customers WHERE id = ?1", c.id);
    if (!held || held->has_value()) continue;
    const std::int64_t earned = points.contains(c.id) ? points[c.id] : 0;
    // Below zero where its rows take more than they give: the figure the
    // import then leaves it is what its taken rows sum to, and the rule of
    // what is held judges the rows from nothing.
    const auto derived = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        earned, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    if (commands::to_paise(c.credit_balance) != 0 || c.loyalty_points != derived) {
      // A change is taken as it came or not at all.
      if (left_out.one_change()) {
        left_out.record("customer", c.id,
                        "a new customer owes nothing and holds the points of its ledger rows, not " +
                            commands::money_text(c.credit_balance) + " and " + std::to_string(c.loyalty_points),
                        LeftOut::Level::debug);
        continue;
      }
    }
    c.credit_balance = 0;
    c.loyalty_points = derived;
  }
}

}  // namespace tavolyn::sync::full_sync
