#include "sync/payment_grants.hpp"

#include "records/money.hpp"
#include "records/payments/payment_store.hpp"

#include <algorithm>
#include <utility>

namespace tavolyn::sync {

PaymentGrants::PaymentGrants(Clock clock) : clock_(std::move(clock)) {}

std::chrono::steady_clock::time_point PaymentGrants::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void PaymentGrants::drop_lapsed(std::chrono::steady_clock::time_point at) {
  for (auto it = granted_.begin(); it != granted_.end();) {
    std::erase_if(it->second, [&](const Granted& g) { return at - g.at >= kPaymentGrantLapse; });
    it = it->second.empty() ? granted_.erase(it) : std::next(it);
  }
}

PaymentGrant PaymentGrants::grant(std::string_view order_id, std::string_view key, std::int64_t amount_paise,
                                  std::int64_t asker_total_paise, const HeldPayments& held) {
  std::lock_guard lock(mutex_);
  const auto at = now();
  drop_lapsed(at);
  auto it = granted_.find(order_id);
  if (it == granted_.end()) it = granted_.emplace(std::string(order_id), std::vector<Granted>{}).first;
  std::vector<Granted>& grants = it->second;
  std::erase_if(grants, [&](const Granted& g) {
    return g.key == key ||
           std::find(held.recorded_keys.begin(), held.recorded_keys.end(), g.key) != held.recorded_keys.end();
  });
  std::int64_t outstanding = 0;
  for (const Granted& g : grants) outstanding += g.amount_paise;
  const std::int64_t bill = held.order_held ? std::max(held.grand_total_paise, asker_total_paise) : asker_total_paise;
  const std::int64_t remaining = bill - held.paid_paise - outstanding;
  const bool granted = amount_paise <= remaining;
  if (granted) grants.push_back(Granted{std::string(key), amount_paise, at});
  if (grants.empty()) granted_.erase(it);
  // A bill already covered owes nothing, never less.
  return PaymentGrant{granted, std::max<std::int64_t>(remaining, 0)};
}

std::int64_t PaymentGrants::outstanding_paise(std::string_view order_id) const {
  std::lock_guard lock(mutex_);
  auto it = granted_.find(order_id);
  if (it == granted_.end()) return 0;
  const auto at = now();
  std::int64_t sum = 0;
  for (const Granted& g : it->second) {
    if (at - g.at < kPaymentGrantLapse) sum += g.amount_paise;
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
  return book.grant(ask.order_id, ask.idempotency_key, commands::to_paise(ask.amount),
                    commands::to_paise(ask.grand_total), held);
}

}  // namespace tavolyn::sync
