#include "sync/payment_grants.hpp"

#include "records/money.hpp"
#include "records/payments/payment_store.hpp"

#include <algorithm>
#include <utility>

namespace tavolyn::sync {

PaymentGrants::PaymentGrants(Clock clock) : clock_(std::move(clock)) {}

void PaymentGrants::set_clock(Clock clock) {
  std::lock_guard lock(mutex_);
  clock_ = std::move(clock);
}

// Under mutex_.
std::chrono::steady_clock::time_point PaymentGrants::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

bool PaymentGrants::holds(const Granted& g, std::chrono::steady_clock::time_point at) const {
  return at - g.since < kPaymentGrantLapse;
}

PaymentGrant PaymentGrants::grant(std::string_view terminal, std::string_view order_id, std::string_view key,
                                  std::int64_t amount_paise, std::int64_t asker_total_paise, const HeldPayments& held) {
  std::lock_guard lock(mutex_);
  const auto at = now();
  const auto recorded = [&](const std::string& k) {
    return std::find(held.recorded_keys.begin(), held.recorded_keys.end(), k) != held.recorded_keys.end();
  };
  // A terminal's new request ends its earlier grant, granted or not.
  if (auto mine = granted_.find(terminal); mine != granted_.end()) granted_.erase(mine);
  std::int64_t outstanding = 0;
  for (auto it = granted_.begin(); it != granted_.end();) {
    const Granted& g = it->second;
    if (g.order_id == order_id && recorded(g.key)) {
      it = granted_.erase(it);
      continue;
    }
    if (g.order_id == order_id && holds(g, at)) outstanding += g.amount_paise;
    ++it;
  }
  const std::int64_t bill = held.order_held ? std::max(held.grand_total_paise, asker_total_paise) : asker_total_paise;
  const std::int64_t remaining = bill - held.paid_paise - outstanding;
  // Asked here before, its grant lapsed and nothing of it paid: while
  // another till is paying this bill, it waits for that payment to land.
  bool lapsed_unpaid = false;
  if (auto mine = asked_.find(terminal); mine != asked_.end()) {
    if (auto before = mine->second.find(order_id); before != mine->second.end()) {
      lapsed_unpaid = at - before->second.first >= kPaymentGrantLapse &&
                      at - before->second.first < kPaymentAskMemory && !recorded(before->second.last_key);
    }
  }
  const bool granted = amount_paise <= remaining && !(lapsed_unpaid && outstanding > 0);

  if (granted) {
    // The hold runs from the terminal's first grant on the order that no
    // payment of it followed: asking again does not make it longer.
    auto& orders = asked_[std::string(terminal)];
    for (auto it = orders.begin(); it != orders.end();) {
      it = at - it->second.first >= kPaymentAskMemory ? orders.erase(it) : std::next(it);
    }
    auto asked = orders.find(order_id);
    if (asked != orders.end() && recorded(asked->second.last_key)) {
      orders.erase(asked);
      asked = orders.end();
    }
    if (asked == orders.end()) asked = orders.emplace(std::string(order_id), Asked{at, {}}).first;
    asked->second.last_key = std::string(key);
    Granted g{std::string(order_id), std::string(key), amount_paise, asked->second.first};
    if (holds(g, at)) granted_.insert_or_assign(std::string(terminal), std::move(g));
  }
  // A bill already covered owes nothing, never less.
  return PaymentGrant{granted, std::max<std::int64_t>(remaining, 0)};
}

void PaymentGrants::end_grant_of(std::string_view terminal) {
  std::lock_guard lock(mutex_);
  if (auto it = granted_.find(terminal); it != granted_.end()) granted_.erase(it);
}

std::int64_t PaymentGrants::outstanding_paise(std::string_view order_id) const {
  std::lock_guard lock(mutex_);
  const auto at = now();
  std::int64_t sum = 0;
  for (const auto& [terminal, g] : granted_) {
    if (g.order_id == order_id && holds(g, at)) sum += g.amount_paise;
  }
  return sum;
}

bool PaymentGrants::send_request(const PaymentRequestEvent& request, const std::function<bool()>& send) {
  {
    std::lock_guard lock(answers_mutex_);
    answers_[request.request_id] = std::nullopt;
  }
  if (send()) return true;
  std::lock_guard lock(answers_mutex_);
  answers_.erase(request.request_id);
  return false;
}

std::optional<PaymentResponseEvent> PaymentGrants::wait_answer(const std::string& request_id,
                                                               std::chrono::milliseconds timeout) {
  std::unique_lock lock(answers_mutex_);
  answers_cv_.wait_for(lock, timeout, [&] {
    auto it = answers_.find(request_id);
    return it == answers_.end() || it->second.has_value();
  });
  auto it = answers_.find(request_id);
  if (it == answers_.end()) return std::nullopt;
  std::optional<PaymentResponseEvent> answer = std::move(it->second);
  answers_.erase(it);
  return answer;
}

void PaymentGrants::deliver_answer(const PaymentResponseEvent& answer) {
  std::lock_guard lock(answers_mutex_);
  auto it = answers_.find(answer.request_id);
  if (it == answers_.end() || it->second) return;
  it->second = answer;
  answers_cv_.notify_all();
}

namespace {

Result<HeldPayments> held_payments(db::Connection& conn, std::string_view order_id) {
  HeldPayments held;
  auto total = conn.query_optional<double>("SELECT grand_total FROM orders WHERE id = ?1", order_id);
  if (!total) return err(total.error().text());
  if (!*total) return held;
  held.order_held = true;
  held.grand_total_paise = commands::to_paise(**total);
  held.paid_paise = commands::to_paise(TRY(payments::completed_total(conn, order_id)));
  for (const models::Payment& p : TRY(payments::list_order_payments(conn, order_id))) {
    if (p.idempotency_key) held.recorded_keys.push_back(*p.idempotency_key);
  }
  return held;
}

}  // namespace

Result<PaymentGrant> grant_from_own_copy(db::Connection& conn, PaymentGrants& book, const PaymentRequestEvent& ask) {
  const HeldPayments held = TRY(held_payments(conn, ask.order_id));
  return book.grant(ask.terminal_id, ask.order_id, ask.idempotency_key, commands::to_paise(ask.amount),
                    commands::to_paise(ask.grand_total), held);
}

}  // namespace tavolyn::sync
