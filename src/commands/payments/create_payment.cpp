/*
 * Checks a payment against its order and writes it with what follows from it: the credit charge,
 * the settling of the order and the news to other terminals. A request passes
 * check_payment_request first, which makes its amounts whole paise and demands an idempotency key;
 * later steps dereference that key untested. plan_payment runs the order's checks and writes
 * nothing, so that the primary can be asked in between. take_planned_payment then turns the answer
 * into a refusal or goes on to create_payment, which repeats the checks inside its transaction.
 */
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "commands/credit/credit_ledger.hpp"
#include "commands/kit/day_figures.hpp"
#include "commands/payments/payment_grant.hpp"
#include "commands/payments/payments.hpp"
#include "commands/payments/rows.hpp"
#include "commands/payments/settlement.hpp"
#include "common/log.hpp"
#include "common/random.hpp"
#include "common/time.hpp"
#include "db/business_date.hpp"
#include "db/error_kinds.hpp"
#include "db/terminal.hpp"
#include "models/orders/projections.hpp"
#include "models/settings/projections.hpp"
#include "models/settings/settings_reads.hpp"
#include "records/credit/ledger_rules.hpp"
#include "records/money.hpp"
#include "records/orders/order_store.hpp"
#include "records/payments/payment_store.hpp"
#include "sync/messages/broadcast.hpp"
#include "tax/tax.hpp"

namespace tavolyn::payments {
namespace {

// Names are matched exactly, so "Cash" is refused. The size is written out and must change with
// the list: a name removed without lowering it would leave an empty entry, and an empty method
// would then be accepted.
constexpr std::array<std::string_view, 7> kMethods = {"cash",   "card",       "upi",          "wallet",
                                                      "credit", "aggregator", "complimentary"};

std::string lower_ascii(std::string s) {
  // std::tolower is undefined for negative values other than EOF, which a signed char gives for
  // bytes above 127; hence the cast.
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Status check_method(std::string_view method) {
  for (auto m : kMethods) {
    if (m == method) return {};
  }
  std::string list = "[";
  for (std::size_t i = 0; i < kMethods.size(); ++i) list += (i ? ", \"" : "\"") + std::string(kMethods[i]) + "\"";
  return err("Invalid payment method: " + std::string(method) + ". Must be one of: " + list + "]");
}

using models::OrderForPayment;

// An order without a source counts as a till order, "pos". The platform and credit checks below
// depend on that default.
Result<OrderForPayment> read_order(db::Connection& conn, const std::string& order_id) {
  auto order = conn.query_row(
      "SELECT status, grand_total, customer_id, order_type, table_number, shift_id, "
      "COALESCE(source, 'pos') AS source FROM orders WHERE id = ?1",
      models::RowReader<OrderForPayment>{}, order_id);
  if (!order) return err("Order not found: " + order.error().text());
  return std::move(order).value();
}

// An order left open when its day was closed is settled on the day that is
// open now, so that the closed Z keeps its figures and the sale is counted on
// the next one.
Status move_off_closed_day(db::Connection& conn, const std::string& order_id, SystemTime now) {
  auto moved = orders::move_off_closed_day(conn, order_id, db::current_business_date(conn, now));
  if (!moved) return err(moved.error().text());
  return {};
}

// The settings that only decide whether to warn or check: unreadable counts as off.
models::PaymentCheckSettings read_check_settings(db::Connection& conn) {
  return models::read_settings<models::PaymentCheckSettings>(conn).value_or(models::PaymentCheckSettings{});
}

// On means exactly 1: a missing value, 0 or another number is off.
bool is_one(const std::optional<std::int64_t>& flag) { return flag.value_or(0) == 1; }

// Holds back a dine-in payment while the order has kots rows still in work, if the setting asks
// for it. The refusal begins with KOT_NOT_READY: and the count, such as "KOT_NOT_READY:2 KOT(s)
// still being prepared", and a request sent again with skip_kot_check set gets past it.
Status check_kitchen(db::Connection& conn, const models::PaymentCheckSettings& checks, const CreatePaymentInput& in,
                     const OrderForPayment& order) {
  if (order.order_type != "dine_in" || in.skip_kot_check.value_or(false)) return {};
  if (!is_one(checks.warn_kot_not_ready)) return {};
  // This check only warns, so a count that cannot be read is taken as 0 and does not stop the
  // payment.
  auto open = conn.query_one<std::int64_t>(
                      "SELECT COUNT(*) FROM kots WHERE order_id = ?1 AND status NOT IN "
                      "('ready', 'served', 'completed', 'cancelled')",
                      in.order_id)
                  .value_or(0);
  if (open >= 1) {
    return err("KOT_NOT_READY:" + std::to_string(open) + " KOT(s) still being prepared. Proceed with payment?");
  }
  return {};
}

// A platform's prepaid order was paid on the platform, which pays the
// restaurant later: it is settled as "aggregator" and by nothing else. A till
// order linked to a platform afterwards may be settled so too.
Status check_platform_method(db::Connection& conn, const CreatePaymentInput& in, const OrderForPayment& order) {
  bool prepaid_platform_order = false;
  if (order.source != "pos") {
    auto mode = conn.query_one<std::optional<std::string>>("SELECT payment_mode FROM orders WHERE id = ?1",
                                                           in.order_id);
    // payment_mode may be NULL, so the value is an optional itself; compared this way, NULL simply
    // counts as not prepaid.
    prepaid_platform_order = mode && *mode == std::optional<std::string>("prepaid");
  }
  if (prepaid_platform_order && in.payment_method != "aggregator") {
    return err("A prepaid platform order is paid on its platform: settle it as Aggregator");
  }
  return {};
}

Status check_gstin(const models::PaymentCheckSettings& checks) {
  if (!is_one(checks.require_gstin_for_payment)) return {};
  const auto& gstin = checks.gst_number;
  bool present = false;
  if (gstin) {
    // A number made of white space alone counts as missing. Its format is not looked at.
    present = gstin->find_first_not_of(" \t\n\r\f\v") != std::string::npos;
  }
  if (!present) return err("GSTIN is required before processing payments. Please configure your GSTIN in Settings.");
  return {};
}

// Shared by the check on this terminal and by the primary's refusal, so the cashier reads the same
// words whichever of them found the amount too high.
std::string exceeds_balance_text(double amount, std::int64_t remaining_paise) {
  return "Payment amount (" + amount_text(amount) + ") exceeds remaining balance (" +
         amount_text(commands::from_paise(remaining_paise)) + ")";
}

// The change to hand back, or a refusal of the amount against the balance.
// The amounts are whole paise (check_payment_request), so they compare as
// paise: a payment never takes the order above its grand total, not even by
// a paisa.
Result<std::optional<double>> check_amount(const CreatePaymentInput& in, const OrderForPayment& order,
                                           std::int64_t remaining_paise) {
  const std::int64_t amount_paise = commands::to_paise(in.amount);
  auto exceeds = [&] { return err(exceeds_balance_text(in.amount, remaining_paise)); };
  if (in.payment_method == "complimentary") {
    // Looks at the grand total, not at the balance: an order of 500.00 already paid down to
    // nothing is still no complimentary order.
    if (std::abs(order.grand_total) > kMoneyTolerance) {
      return err("Complimentary payment is only allowed for zero grand total orders");
    }
    // The amount is zero here (check_payment_request), so this refuses only an order paid beyond
    // its total, whose remaining balance is negative.
    if (amount_paise > remaining_paise) return exceeds();
    return std::optional<double>{};
  }
  if (amount_paise > remaining_paise) return exceeds();
  // The tendered amount matters for cash alone; with another method it is neither compared nor
  // turned into change.
  if (in.payment_method == "cash" && in.received_amount) {
    if (amount_paise > commands::to_paise(*in.received_amount)) {
      return err("Received amount (" + amount_text(*in.received_amount) + ") is less than payment amount (" +
                 amount_text(in.amount) + ")");
    }
    // Subtracted as paise to stay exact: 200.00 received for 180.50 is 20000 - 18050 = 1950, so
    // 19.50 goes back. Exact cash gives a change of 0, not an empty value.
    return std::optional<double>(
        commands::from_paise(commands::to_paise(*in.received_amount) - amount_paise));
  }
  return std::optional<double>{};
}

// Copies what the payment itself holds. Token number, loyalty points and tier change are not set
// here; the callers add those they know.
CreatePaymentResult result_of(Payment p) {
  CreatePaymentResult r;
  r.id = std::move(p.id);
  r.order_id = std::move(p.order_id);
  r.amount = p.amount;
  r.payment_method = std::move(p.payment_method);
  r.reference_number = std::move(p.reference_number);
  r.status = std::move(p.status);
  r.received_amount = p.received_amount;
  r.change_amount = p.change_amount;
  r.created_at = std::move(p.created_at);
  return r;
}

// A key already used: the payment stored under it, nothing written.
Result<CreatePaymentResult> replay(db::Connection& conn, const std::string& payment_id) {
  log::get(kPaymentLogTarget)->info("Idempotent payment request detected. Returning existing payment: {}", payment_id);
  // The token number belongs to the order, so it is reached through the payment's order_id. If it
  // is missing or cannot be read, the replay goes on without it.
  auto token = conn.query_one<std::optional<std::int32_t>>(
                       "SELECT o.token_number FROM orders o JOIN payments p ON p.order_id = o.id WHERE p.id = ?1",
                       payment_id)
                   .value_or(std::nullopt);
  // The answer describes the stored payment. Points and tier change come only from settling an
  // order, which a replay does not do, so they are not filled in.
  auto result = result_of(TRY(fetch_payment(conn, payment_id)));
  result.token_number = token;
  return result;
}

// The checks that need no transaction, before any other: the credit
// permission and the method.
Status check_caller_and_method(const Actor& actor, const CreatePaymentInput& in) {
  // Resolved from kRows at compile time, under the row of create_payment_command. Credit needs
  // this code on top of the one the command itself asks for.
  constexpr std::string_view on_credit =
      commands::in_body_code<&create_payment_command>(kRows, "payment:process_credit");
  if (in.payment_method == "credit" && !actor.holds(on_credit)) {
    return err(commands::permission_denied_text(on_credit));
  }
  return check_method(in.payment_method);
}

// What the checks against the order as this terminal holds it found.
struct OrderChecked {
  OrderForPayment order;
  models::PaymentCheckSettings settings;
  // Set only for cash with a tendered amount.
  std::optional<double> change;
};

// The order's checks, in their order: status, platform, kitchen, GSTIN,
// the amount against the balance and the tendered amount. Writes nothing.
Result<OrderChecked> check_on_order(db::Connection& conn, const CreatePaymentInput& in) {
  OrderChecked out{TRY(read_order(conn, in.order_id)), {}, {}};
  const OrderForPayment& order = out.order;
  // Statuses not named here let a payment through, so a new closed status has to be added to this
  // list.
  if (order.status == "paid" || order.status == "cancelled" || order.status == "completed") {
    return err("Cannot add payment to order with status: " + order.status);
  }
  TRY(check_platform_method(conn, in, order));
  out.settings = read_check_settings(conn);
  TRY(check_kitchen(conn, out.settings, in, order));
  TRY(check_gstin(out.settings));
  // Both sides become paise before the subtraction, so no fraction creeps in: a total of 1000.00
  // with 400.00 completed leaves 60000. On an overpaid order the result is negative.
  const std::int64_t remaining =
      commands::to_paise(order.grand_total) - commands::to_paise(TRY(completed_total(conn, in.order_id)));
  out.change = TRY(check_amount(in, order, remaining));
  return out;
}

// Kept from the booking until after the commit, when the credit charge is broadcast.
struct CreditBooked {
  std::string customer_id;
  double balance_after = 0;
};

// Runs inside the transaction of create_payment, after the payment is inserted. An error returned
// here leaves create_payment before its commit.
Result<CreditBooked> book_credit(db::Connection& conn, const Services& services, const Actor& actor,
                                 const models::PaymentCheckSettings& checks, const CreatePaymentInput& in,
                                 const OrderForPayment& order) {
  if (order.source != "pos") {
    return err("Credit payment is not allowed for aggregator orders. The aggregator platform handles payment.");
  }
  // Guards the dereferences of customer_id below.
  if (!order.customer_id) return err("Credit payment requires a customer linked to the order");
  if (!is_one(checks.credit_enabled)) return err("Credit payments are not enabled. Enable in Settings.");
  credit::CreditCharge charge{*order.customer_id, in.order_id, in.amount, in.credit_notes};
  TRY(credit::record_credit_charge(conn, services, actor, charge));
  // What goes on credit is (part of) the bill, never more.
  auto charged = credit::check_charges(conn, in.order_id);
  // Two layers: an error means the charges could not be checked, while a text inside means they
  // were checked and break a rule. Both refuse the payment. The check follows the charge so that
  // it covers the new one.
  if (!charged) return err(charged.error());
  if (*charged) return err("Order " + in.order_id + ": " + **charged);
  // Read after the charge is recorded, for the broadcast. A failed read gives 0 instead of
  // refusing a charge already booked.
  double balance = conn.query_one<double>("SELECT COALESCE(credit_balance, 0) FROM customers WHERE id = ?1",
                                          *order.customer_id)
                       .value_or(0.0);
  return CreditBooked{*order.customer_id, balance};
}

}  // namespace

Result<CreatePaymentInput> check_payment_request(CreatePaymentInput in) {
  // Tested on the raw amount, before rounding, so that -0.001 is refused as negative.
  if (in.amount < 0) return err("Payment amount cannot be negative");
  // Whole paise from here on: 0.001 is no payment, and 714.009 is 714.01.
  in.amount = TRY(commands::money_input(in.amount, "Payment amount"));
  if (in.payment_method == "complimentary") {
    if (in.amount != 0) return err("Complimentary payment must have zero amount");
  } else if (in.amount == 0) {
    return err("Payment amount must be positive for non-complimentary methods");
  }
  if (in.received_amount) {
    in.received_amount = TRY(commands::money_input(*in.received_amount, "Received amount"));
  }
  if (!in.idempotency_key || in.idempotency_key->empty()) {
    return err("Idempotency key is required to prevent duplicate payments");
  }
  return in;
}

// Does the whole payment in one transaction: key lookup, checks, insert, credit, settling, commit.
// The input must have come through check_payment_request. Broadcasts wait for the commit, so that
// other terminals do not hear of a payment that was never kept.
Result<CreatePaymentResult> create_payment(db::Connection& conn, const Services& services, const Actor& actor,
                                           const CreatePaymentInput& in) {
  TRY(check_caller_and_method(actor, in));
  const std::string& key = *in.idempotency_key;

  // An immediate transaction takes SQLite's write lock at the start, so no other connection can
  // write between the checks and the insert.
  auto tx_started = conn.immediate_transaction();
  if (!tx_started) return err(tx_started.error().text());
  db::Transaction tx = std::move(tx_started).value();
  // The key is looked up before the order is checked. The repeat of a payment that closed its
  // order would otherwise be refused for the status "paid" instead of getting its stored answer.
  auto existing = conn.query_one<std::string>("SELECT id FROM payments WHERE idempotency_key = ?1", key);
  if (existing) {
    (void)tx.rollback();
    return replay(conn, *existing);
  }

  // Repeated although plan_payment may have passed them: the database was free in between, and
  // another payment may have changed the balance.
  auto [order, checks, change] = TRY(check_on_order(conn, in));
  // Done after the checks, so a refused payment does not move the order, and inside the
  // transaction, so the move is committed together with the payment.
  TRY(move_off_closed_day(conn, in.order_id, services.now()));

  std::string id = new_uuid_v4();
  // One timestamp serves both the payment row and the settling of the order.
  std::string recorded_at = format_local_rfc3339(services.now());
  std::optional<std::string> network;
  // Stored in lower case, so that "VISA" and "Visa" become one network.
  if (in.card_network) network = lower_ascii(*in.card_network);
  auto inserted = insert_payment(conn, {.id = id,
                                        .order_id = in.order_id,
                                        .amount = in.amount,
                                        .payment_method = in.payment_method,
                                        .reference_number = in.reference_number,
                                        .received_amount = in.received_amount,
                                        .change_amount = change,
                                        .idempotency_key = key,
                                        .gateway_name = in.gateway_name,
                                        .card_last_four = in.card_last_four,
                                        .card_type = in.card_type,
                                        .card_network = network,
                                        .bank_reference = in.bank_reference,
                                        .authorization_code = in.authorization_code,
                                        .shift_id = order.shift_id,
                                        .created_at = recorded_at,
                                        .terminal_id = db::get_terminal_id_or_default(conn)});
  if (!inserted) {
    // The lookup above normally catches a used key. If the insert still meets a unique constraint,
    // the caller gets a readable refusal and not the database's own text.
    if (db::is_unique_violation(inserted.error())) return err("Payment already processed (duplicate idempotency key)");
    return err(inserted.error().text());
  }
  std::optional<CreditBooked> credit;
  if (in.payment_method == "credit") credit = TRY(book_credit(conn, services, actor, checks, in, order));

  OrderToSettle settle{in.order_id, order.order_type, order.table_number, order.customer_id, order.grand_total};
  // In the same transaction as the insert, so the payment and what settling changes on the order
  // are kept together or not at all.
  Settlement settled = TRY(settle_order_on_full_payment(conn, services, settle, in.cashier_id, recorded_at));
  auto committed = tx.commit();
  if (!committed) return err(committed.error().text());

  sync::broadcast_payment_created(services.sync(), id, in.order_id, in.amount, in.payment_method,
                                  settled.fully_paid);
  kots::announce_kots_moved(services, in.order_id, settled.completed_kots, "completed", order.table_number, true);
  commands::emit_day_figures_changed(services, "payment");
  for (const auto& table : settled.freed_tables) {
    log::get(kPaymentLogTarget)->info("Table {} status change: occupied -> available after payment", table.number);
  }
  // Set only when book_credit ran, so payments by other methods send no credit news.
  if (credit) {
    sync::broadcast_credit_charged(services.sync(), credit->customer_id, in.order_id, in.amount,
                                   credit->balance_after);
  }
  // Read back from the database, so the answer shows what was stored, its status included, which
  // the insert above does not set. The fields added next are known only from settling.
  auto result = result_of(TRY(fetch_payment(conn, id)));
  result.loyalty_points_earned = settled.points_earned;
  result.tier_upgrade = std::move(settled.tier_change);
  result.token_number = settled.token_number;
  return result;
}

// A dry run: it refuses early what this terminal can already tell is wrong, which spares asking
// the primary. It opens no transaction, so its findings may be out of date by the time the payment
// is written.
Result<PlannedPayment> plan_payment(db::Connection& conn, const Services&, const Actor& actor,
                                    const CreatePaymentInput& in) {
  TRY(check_caller_and_method(actor, in));
  PlannedPayment plan;
  // The same lookup create_payment does. Finding the key here ends the plan without touching the
  // order's checks.
  if (auto existing = conn.query_one<std::string>("SELECT id FROM payments WHERE idempotency_key = ?1",
                                                  *in.idempotency_key)) {
    plan.replayed = TRY(replay(conn, *existing));
    return plan;
  }
  // Only the grand total is kept, for the question to the primary; the rest is read afresh when
  // the payment is written.
  plan.grand_total = TRY(check_on_order(conn, in)).order.grand_total;
  return plan;
}

// Acts on what planning and asking found: a replay is returned as it is, a refusal becomes an
// error, and the other cases go on to create_payment.
Result<CreatePaymentResult> take_planned_payment(db::Connection& conn, const Services& services, const Actor& actor,
                                                 const CreatePaymentInput& in, PlannedPayment&& plan) {
  using Kind = sync::PaymentAnswer::Kind;
  if (plan.replayed) return std::move(*plan.replayed);
  if (plan.answer) {
    // plan.answer is an optional holding a Result: empty when nobody was asked, an error when the
    // asking itself failed, which ends the payment here.
    const sync::PaymentAnswer answer = TRY(std::move(*plan.answer));
    if (answer.kind == Kind::refused) {
      // A refusal has two causes. With held_by filled in, another till has the bill and the text
      // gives the wait; without it the amount is too high, measured against the primary's
      // remaining balance, which may differ from the one held here.
      if (!answer.held_by.empty()) return err(held_by_another_till_text(answer.held_by, answer.wait_seconds));
      return err(exceeds_balance_text(in.amount, answer.remaining_paise));
    }
    if (answer.kind == Kind::no_answer) {
      // A link that has not yet shown it is gone looks like this for its
      // first seconds: the cashier is never turned away for it. Decided on
      // this terminal's copy, as when apart; a bill another till paid
      // meanwhile is raised overpaid once both payments meet.
      log::get(kPaymentLogTarget)
          ->warn("No answer from the primary in time for the payment of {:.2f} on order {}: decided on this "
                 "terminal's copy of the bill",
                 in.amount, in.order_id);
    }
  }
  // Reached with a grant, without an answer, or when nothing was asked, as for a zero amount. A
  // grant does not replace the local checks: create_payment can still refuse.
  return create_payment(conn, services, actor, in);
}

// The services and the actor go unused here and in the two reads below, but stay in the signature
// because with_session calls such functions in one shape.
Result<std::vector<Payment>> get_payments(db::Connection& conn, const Services&, const Actor&,
                                          const std::string& order_id) {
  return list_order_payments(conn, order_id);
}

Result<PaymentSummary> get_payment_summary(db::Connection& conn, const Services&, const Actor&,
                                           const std::string& order_id) {
  return payment_summary(conn, order_id);
}

Result<std::vector<models::OverpaidOrder>> get_overpaid_orders(db::Connection& conn, const Services&, const Actor&) {
  return overpaid_orders(conn);
}

}  // namespace tavolyn::payments
