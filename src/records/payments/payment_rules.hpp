#pragma once
// The rules that a till's commands keep on an order's money, each stated
// once here, beside the payment records: the payment and refund commands
// keep them as they take money in and give it back, and the judge of a
// received change (src/sync/full_sync/result_checks.hpp) asks them of every
// order the change leaves.
//
// Each rule is a fault: nothing when it holds, else "<rule>: <what breaks
// it>". Pure; safe from any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolyn::payments {

// Each till's completed payments on an order come to no more than its bill;
// `till` empty for the payments that name none (those that stood before
// terminals spoke with credentials of their own), which count as one till of
// their own: "each till's payments stay within the bill: till T2's come to
// 588.00 on a bill of 294.00" ("the payments naming no till come to ...").
// Two tills' payments beyond the bill together are the overpaid clash of
// tills that were apart, kept and raised (overpaid_amount), not a fault.
inline constexpr std::string_view kTillsRule = "each till's payments stay within the bill";
std::optional<std::string> till_takings_fault(std::string_view till, double paid, double grand_total);

// The completed refunds of a payment come to no more than the payment, by
// the share of their notes they refund and by the money they paid back
// (their amounts with their round-offs): "refunds stay within their
// payment: 9000000.00 refunded of 294.00", "... 294.50 paid back of 294.00".
inline constexpr std::string_view kRefundsRule = "refunds stay within their payment";
std::optional<std::string> refunds_fault(double refunded, double paid_back, double amount);

// A refund's round-off: a cash refund is paid in whole rupees as a cash bill
// is, so what leaves the drawer is its amount with the round-off beside it,
// rounded up or down to the rupee (never more than half a rupee up), and
// never more than what earlier refunds left of the payment, which may cut it
// further down, though never below nothing. Every other refund pays its
// amount (round-off 0). The refund commands write only such round-offs, and
// every terminal takes what they write:
// "a refund pays back its amount rounded to the rupee: round-off 0.75 on a
// refund of 131.25" (above half a rupee), "... round-off -131.50 on a refund
// of 131.25" (paying back less than nothing).
inline constexpr std::string_view kRefundRoundOffRule = "a refund pays back its amount rounded to the rupee";
inline constexpr double kMaxRefundRoundUp = 0.50;
std::optional<std::string> refund_round_off_fault(double amount, double round_off);

// What a refund of `amount` by `method` pays back, the rule above made
// whole: by cash, its amount rounded as a cash bill of the order's `regime`
// is (tax::bill_round_off), by any other method its amount; and where less
// than that is `left` of its payment (its amount less what its other
// refunds paid back), what is left, never below nothing, and in cash under
// a regime that rounds, the whole rupees within what is left: the drawer
// only ever moves by whole coins. Every refund command writes this, as its
// round-off beside its amount.
double refund_paid_back(std::string_view regime, std::string_view method, double amount, double left);
double refund_round_off(std::string_view regime, std::string_view method, double amount, double left);

// What the refund that gives back the whole rest of a payment's value pays
// back by `method` other than cash: exactly the money `left` of the
// payment, whatever earlier refunds' roundings took of it or left in it,
// though never more than half a rupee beyond its amount (a round-off a
// refund may carry) and never below nothing. Cash pays as refund_paid_back.
double closing_paid_back(std::string_view regime, std::string_view method, double amount, double left);
double closing_round_off(std::string_view regime, std::string_view method, double amount, double left);

// One line of a refund that pays back in cash, as round_cash_once takes it:
// its share of the note (`amount`), how far that share may grow (`room`:
// what earlier refunds left of its payment's value) and the money still in
// the payment (`money_left`: its amount less what earlier refunds paid back).
// `round_off` is what round_cash_once writes.
struct CashLine {
  double amount = 0;
  double room = 0;
  double money_left = 0;
  double round_off = 0;
  // Whether its round-off carries the rest of the refund's rounding, so that
  // the rule sees it beside the note's other cash: written after them.
  bool carries = false;
};
// Whether the lines' shares may move between them (a partial refund chooses
// them) or are each its payment's whole remainder (a whole refund).
enum class CashShares { Movable, Fixed };
// The cash of one refund is one sum of money, however many payments it
// comes back from: it is rounded once, as refund_paid_back rounds one cash
// refund of the lines' total within their money left (whole rupees under a
// regime that rounds), and the round-off sits on one line where any can
// carry it. Each line still keeps refund_paid_back_fault, so that every
// terminal takes what this writes: where the shares may move, all lines but
// the carrier are cut to whole rupees and the carrier takes the paise
// (within its room), so that its own rounding is the total's; else the
// lines beyond their money are cut to it and one other line carries the
// rest of the rounding, within half a rupee and its money (`carries`);
// where none can, the round-offs are chosen from each line's own (or none),
// as near the total's as they reach in whole rupees. The shares' sum stays
// the note's; no line pays back beyond its money left. Pure.
void round_cash_once(std::string_view regime, std::vector<CashLine>& lines, CashShares shares);

// Where a refund stands beside the other refunds of its payment: the
// payment's amount less what they paid back, counting the completed ones
// (`left`), and counting also those of a note voided since (`left_before_voids`):
// a refund cut to what an earlier one left stays as it was cut when that
// earlier one's note is voided.
struct RefundRoom {
  double left = 0;
  double left_before_voids = 0;
  // The payment's value its other completed refunds left (its amount less
  // their amounts), where known: a refund of all of it closes the payment
  // and may pay back its money left (closing_paid_back). Below 0: unknown.
  double value_left = -1;
  // What the other cash refunds of its note paid back, where known (below 0:
  // unknown): a line of cash may carry its note's rounding.
  double note_cash_others = -1;
};
// A refund that pays back other than refund_paid_back gives of some
// `room` between the two (cut to the whole rupees within it, or, as
// earlier builds cut a cash refund, to what is left itself), or than
// closing_paid_back where it closes its payment, or than its amount as it
// is (round-off 0: a payment's cancellation gives it back so, and so did
// every refund of an earlier release) within what is left: "a refund pays back its amount
// rounded to the rupee: round-off 0.50 on a refund of 10.00 pays back
// 10.50, not 10.00"; one that pays back beyond what is left: "refunds stay
// within their payment: 294.50 paid back of 294.00 left".
std::optional<std::string> refund_paid_back_fault(std::string_view regime, std::string_view method, double amount,
                                                  double round_off, RefundRoom room);
// The fields of a refund, by their JSON keys, that may lie below 0 (the
// round-off above); every other figure of a refund is 0 or more.
inline constexpr std::array<std::string_view, 1> kRefundFieldsBelowZero{"roundOff"};

}  // namespace tavolyn::payments
