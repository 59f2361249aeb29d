#pragma once
// One bill is paid once, whichever tills take payment: while the primary can
// be reached it grants every payment on an order, as it grants table locks.
// A client asks it ("payment_request") before it takes the money and waits a
// bounded while for the answer ("payment_response"); the primary answers
// from its own copy of the order and this book of what it granted and has
// not yet seen arrive, and grants its own payments from the same book.
//
// A request acts as the terminal whose link it came on (the primary's own
// till as the primary), and a terminal holds at most one grant at a time: a
// new request of it ends its earlier grant, whether it is granted or
// refused. A grant holds its amount against the bill until its payment's
// row reaches the primary (the row carries the request's idempotency key),
// until its till's ask is otherwise over, until its terminal's link closes,
// or until it lapses. A granted till records the payment at once and its
// rows follow on the same link, so the row is there in well under a second.
//
// A terminal's grants hold, all told, at most kPaymentGrantLapse in any
// kPaymentHoldWindow, on whichever orders and whatever it pays meanwhile,
// save a grant of the whole balance whose payment of all of it arrives: the
// bill is then paid, which no trick of holding it needs, and a busy till
// whose rows take a while to arrive is not left at the end of a rush with
// grants that hold nothing. Any other grant counts:
// a grant holds for what is left of that allowance when it is given, and
// one given with nothing left holds nothing (its till is told yes as
// before; a bill another till pays meanwhile is raised overpaid once both
// payments meet). An honest till spends a sliver of it per payment; a
// terminal that asks again and again, or pays a paisa just before each
// lapse and asks again, keeps another till from a payment at most one lapse
// a minute. A terminal that asks again on an order after its lapse, having
// paid nothing there, is refused while another terminal holds a grant on
// that order (that till is paying it), until a payment of its arrives there
// or kPaymentAskMemory has passed.
//
// A refusal says why: an amount beyond the bill's balance (the bill less
// its completed payments), which no wait mends; or the grants other
// terminals hold, named with the time until enough of them end. A row that
// comes later still (the link was cut right after the grant) is applied all
// the same: a bill paid beyond its total then is kept and shown as
// overpaid, never hidden (payments/payment_store.hpp).
//
// Thread safety: every operation may be called from any thread; the book and
// the clients' awaited answers each have their own mutex, held for the
// operation's own step only.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "db/sqlite.hpp"
#include "sync/messages/payment_grant_events.hpp"

namespace tavolyn::sync {

// A cashier waits this long at most for the primary's answer; without one
// the till decides on its own copy, as when apart.
inline constexpr std::chrono::milliseconds kPaymentAnswerTimeout{3000};
inline constexpr std::chrono::seconds kPaymentGrantLapse{5};
inline constexpr std::chrono::seconds kPaymentHoldWindow{60};
inline constexpr std::chrono::minutes kPaymentAskMemory{5};

// The primary's own copy of an order, as the caller read it.
struct HeldPayments {
  bool order_held = false;  // false: the order's rows have not reached the primary yet
  std::int64_t grand_total_paise = 0;
  std::int64_t paid_paise = 0;  // its completed payments
  std::vector<std::string> recorded_keys;  // the idempotency keys of its payment rows, every status
};

struct PaymentGrant {
  bool granted = false;
  // Granted, or refused for others' grants: what the bill owes before this
  // payment, less what those grants hold. Refused beyond the balance: the
  // balance. Never below 0.
  std::int64_t remaining_paise = 0;
  // Refused for what other terminals' grants hold: those terminals, and how
  // long until enough of those grants have ended (as things stand now).
  std::vector<std::string> held_by{};
  std::chrono::milliseconds wait{0};
};

// What a till learns when it asks before a payment.
struct PaymentAnswer {
  enum class Kind {
    granted,
    refused,    // remaining_paise is the primary's balance
    no_answer,  // the link is up and no answer came in time
    apart,      // no live link to a primary: the till decides on its own copy
  };
  Kind kind = Kind::apart;
  std::int64_t remaining_paise = 0;
  // Refused while other terminals' grants hold the bill (PaymentGrant).
  std::vector<std::string> held_by{};
  std::int64_t wait_seconds = 0;
};

class PaymentGrants {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // The clock defaults to the steady one.
  explicit PaymentGrants(Clock clock = {});
  // Another clock from now on (a test's, before the first grant).
  void set_clock(Clock clock);

  // The primary's grant of `amount_paise` on `order_id` to `terminal` under
  // the request's `key`, in place of any earlier grant of that terminal.
  // The bill is the primary's own, or the asking till's when that is larger
  // (a line added there whose rows are on their way) or the primary holds
  // no copy yet; its balance is that less the completed payments, and it
  // owes the asker that less the other terminals' grants that still hold. A
  // grant whose key is among the recorded keys has arrived and no longer
  // counts. Granted when the amount is within what the bill owes, to the
  // paisa, and refused whatever it is while `terminal`, whose grant on the
  // order lapsed with nothing paid, asks again and another terminal holds a
  // grant there. A grant holds what is left of its terminal's allowance.
  //
  // The caller reads `held` and calls this under one hold of the database
  // lock, so that no payment row lands between the read and the grant.
  PaymentGrant grant(std::string_view terminal, std::string_view order_id, std::string_view key,
                     std::int64_t amount_paise, std::int64_t asker_total_paise, const HeldPayments& held);
  // The amounts granted on `order_id` and not yet seen, lapsed ones left out.
  std::int64_t outstanding_paise(std::string_view order_id) const;
  // Ends the grant of `terminal`: its link has closed.
  void end_grant_of(std::string_view terminal);
  // The ask `terminal` made under `key` is over: a payment row carrying the
  // key arrived from it (the primary applied its change, or wrote its own
  // till's payment), or its own till will not take that payment after all.
  // Its grant, if it still has that one, ends, and holds against its
  // allowance only until now; not at all when it was a grant of the whole
  // balance and `paid_paise` (the completed payment under the key, 0 for
  // none) pays what it was granted. Called by the primary's payment command
  // and for every payment row a received change left.
  void end_grant_under(std::string_view terminal, std::string_view key, std::int64_t paid_paise = 0);

  // A client's side: send_request sends one (through `send`, true when it
  // went out) and expects its answer; wait_answer gives it, or nothing when
  // none came within `timeout`. deliver_answer hands a received answer to
  // its waiter; one nobody waits for (another terminal's, or one that came
  // after its till gave up, whose grant then lapses) is dropped.
  bool send_request(const PaymentRequestEvent& request, const std::function<bool()>& send);
  std::optional<PaymentResponseEvent> wait_answer(const std::string& request_id, std::chrono::milliseconds timeout);
  void deliver_answer(const PaymentResponseEvent& answer);

 private:
  using TimePoint = std::chrono::steady_clock::time_point;
  struct Granted {
    std::string order_id;
    std::string key;
    std::int64_t amount_paise = 0;
    TimePoint since;  // when it was granted
    TimePoint until;  // when it lapses: its terminal's allowance then runs out
    bool whole_balance = false;  // it was granted all the bill owed
  };
  // A stretch of time for which a grant of a terminal held.
  struct Held {
    TimePoint from;
    TimePoint to;
  };
  // A terminal's asks on one order since a payment of its last arrived there.
  struct Asked {
    std::chrono::steady_clock::time_point first;
    std::string last_key;
  };
  TimePoint now() const;
  // Ends the grant at `it` at `at`, keeping how long it held. Under mutex_.
  void end_at(std::map<std::string, Granted, std::less<>>::iterator it, TimePoint at);
  // How long the grants of `terminal` held in the window ending at `at`,
  // forgetting what ended before it. Under mutex_.
  std::chrono::steady_clock::duration held_in_window(std::string_view terminal, TimePoint at);

  mutable std::mutex mutex_;
  Clock clock_;  // guarded by mutex_
  std::map<std::string, Granted, std::less<>> granted_;  // by terminal; guarded by mutex_
  // by terminal, then order; guarded by mutex_
  std::map<std::string, std::map<std::string, Asked, std::less<>>, std::less<>> asked_;
  // by terminal, its ended grants' stretches in the order they ended; guarded by mutex_
  std::map<std::string, std::deque<Held>, std::less<>> spent_;

  std::mutex answers_mutex_;
  std::condition_variable answers_cv_;
  std::map<std::string, std::optional<PaymentResponseEvent>> answers_;  // guarded by answers_mutex_
};

// What the primary answers a client's `ask` that `grant` came to, and what
// a till learns of it (`answer_of` reads an answer as the asking till does).
PaymentResponseEvent response_to(const PaymentRequestEvent& ask, const PaymentGrant& grant);
PaymentAnswer answer_of(const PaymentGrant& grant);
PaymentAnswer answer_of(const PaymentResponseEvent& response);

// The primary's grant of one asked-for payment from `book`, to the
// request's terminal, read from the order's rows on `conn` (the caller holds
// the database lock for both, so that no payment row lands in between).
// Errors: the database's text.
Result<PaymentGrant> grant_from_own_copy(db::Connection& conn, PaymentGrants& book, const PaymentRequestEvent& ask);

}  // namespace tavolyn::sync
