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
PaymentGrants::TimePoint PaymentGrants::now() const {
  return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void PaymentGrants::end_at(std::map<std::string, Granted, std::less<>>::iterator it, TimePoint at) {
  const Granted& g = it->second;
  const TimePoint to = std::min(at, g.until);
  if (to > g.since) {
    auto& stretches = spent_[it->first];
    // Grants asked for back to back are one stretch of holding.
    if (!stretches.empty() && stretches.back().to >= g.since) {
      stretches.back().to = std::max(stretches.back().to, to);
    } else {
      stretches.push_back(Held{g.since, to});
    }
  }
  granted_.erase(it);
}

std::chrono::steady_clock::duration PaymentGrants::held_in_window(std::string_view terminal, TimePoint at) {
  auto found = spent_.find(terminal);
  if (found == spent_.end()) return {};
  const TimePoint from = at - kPaymentHoldWindow;
  auto& stretches = found->second;
  while (!stretches.empty() && stretches.front().to <= from) stretches.pop_front();
  if (stretches.empty()) {
    spent_.erase(found);
    return {};
  }
  std::chrono::steady_clock::duration held{};
  for (const Held& h : stretches) held += std::min(h.to, at) - std::max(h.from, from);
  return held;
}

namespace {

// A grant of another terminal that holds part of the bill, as the asker meets it.
struct InTheWay {
  std::string terminal;
  std::chrono::steady_clock::time_point until;
  std::int64_t amount_paise = 0;
};

}  // namespace

PaymentGrant PaymentGrants::grant(std::string_view terminal, std::string_view order_id, std::string_view key,
                                  std::int64_t amount_paise, std::int64_t asker_total_paise, const HeldPayments& held) {
  std::lock_guard lock(mutex_);
  const auto at = now();
  const auto recorded = [&](const std::string& k) {
    return std::find(held.recorded_keys.begin(), held.recorded_keys.end(), k) != held.recorded_keys.end();
  };
  // A terminal's new request ends its earlier grant, granted or not.
  if (auto mine = granted_.find(terminal); mine != granted_.end()) end_at(mine, at);
  std::int64_t outstanding = 0;
  std::vector<InTheWay> in_the_way;
  for (auto it = granted_.begin(); it != granted_.end();) {
    const Granted& g = it->second;
    if (g.order_id != order_id) {
      ++it;
      continue;
    }
    // Its row arrived unannounced: it held until now at the most.
    if (recorded(g.key)) {
      end_at(it++, at);
      continue;
    }
    if (at < g.until) {
      outstanding += g.amount_paise;
      in_the_way.push_back(InTheWay{it->first, g.until, g.amount_paise});
    }
    ++it;
  }
  const std::int64_t bill = held.order_held ? std::max(held.grand_total_paise, asker_total_paise) : asker_total_paise;
  const std::int64_t balance = bill - held.paid_paise;
  const std::int64_t remaining = balance - outstanding;
  // Asked here before, its grant lapsed and nothing of it paid: while
  // another till is paying this bill, it waits for that payment to land.
  bool lapsed_unpaid = false;
  if (auto mine = asked_.find(terminal); mine != asked_.end()) {
    if (auto before = mine->second.find(order_id); before != mine->second.end()) {
      lapsed_unpaid = at - before->second.first >= kPaymentGrantLapse &&
                      at - before->second.first < kPaymentAskMemory && !recorded(before->second.last_key);
    }
  }

  if (amount_paise > balance) return PaymentGrant{false, std::max<std::int64_t>(balance, 0), {}, {}};
  const bool waits_for_all = lapsed_unpaid && outstanding > 0;
  if (amount_paise > remaining || waits_for_all) {
    // Who stands in the way, in the order their grants end, as far as the
    // amount needs them gone.
    std::sort(in_the_way.begin(), in_the_way.end(),
              [](const InTheWay& a, const InTheWay& b) { return a.until < b.until; });
    PaymentGrant refused{false, std::max<std::int64_t>(remaining, 0), {}, {}};
    std::int64_t freed = remaining;
    for (const InTheWay& g : in_the_way) {
      if (std::find(refused.held_by.begin(), refused.held_by.end(), g.terminal) == refused.held_by.end()) {
        refused.held_by.push_back(g.terminal);
      }
      freed += g.amount_paise;
      refused.wait = std::chrono::ceil<std::chrono::milliseconds>(g.until - at);
      if (!waits_for_all && amount_paise <= freed) break;
    }
    return refused;
  }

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
  // What is left of the terminal's allowance is what this grant holds.
  const auto left = kPaymentGrantLapse - held_in_window(terminal, at);
  if (left > std::chrono::steady_clock::duration::zero()) {
    granted_.insert_or_assign(std::string(terminal), Granted{std::string(order_id), std::string(key), amount_paise,
                                                             at, at + left, amount_paise >= balance});
  }
  return PaymentGrant{true, std::max<std::int64_t>(remaining, 0), {}, {}};
}

void PaymentGrants::end_grant_of(std::string_view terminal) {
  std::lock_guard lock(mutex_);
  if (auto it = granted_.find(terminal); it != granted_.end()) end_at(it, now());
}

void PaymentGrants::end_grant_under(std::string_view terminal, std::string_view key, std::int64_t paid_paise) {
  std::lock_guard lock(mutex_);
  auto it = granted_.find(terminal);
  if (it == granted_.end() || it->second.key != key) return;
  if (it->second.whole_balance && paid_paise >= it->second.amount_paise) {
    granted_.erase(it);
    return;
  }
  end_at(it, now());
}

std::int64_t PaymentGrants::outstanding_paise(std::string_view order_id) const {
  std::lock_guard lock(mutex_);
  const auto at = now();
  std::int64_t sum = 0;
  for (const auto& [terminal, g] : granted_) {
    if (g.order_id == order_id && at < g.until) sum += g.amount_paise;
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

namespace {

// Whole seconds to wait, rounded up: a cashier told 0 would press Pay again at once.
std::int64_t seconds_to_wait(std::chrono::milliseconds wait) {
  return std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(wait).count());
}

}  // namespace

PaymentAnswer answer_of(const PaymentGrant& grant) {
  using Kind = PaymentAnswer::Kind;
  PaymentAnswer answer{grant.granted ? Kind::granted : Kind::refused, grant.remaining_paise, {}, 0};
  if (!grant.granted && !grant.held_by.empty()) {
    answer.held_by = grant.held_by;
    answer.wait_seconds = seconds_to_wait(grant.wait);
  }
  return answer;
}

PaymentResponseEvent response_to(const PaymentRequestEvent& ask, const PaymentGrant& grant) {
  PaymentAnswer told = answer_of(grant);
  PaymentResponseEvent answer{ask.request_id, grant.granted, commands::from_paise(told.remaining_paise), {}, {}};
  if (!told.held_by.empty()) {
    answer.held_by = std::move(told.held_by);
    answer.wait_seconds = told.wait_seconds;
  }
  return answer;
}

PaymentAnswer answer_of(const PaymentResponseEvent& response) {
  using Kind = PaymentAnswer::Kind;
  PaymentAnswer answer{response.granted ? Kind::granted : Kind::refused, commands::to_paise(response.remaining), {},
                       0};
  if (!response.granted && response.held_by && !response.held_by->empty()) {
    answer.held_by = *response.held_by;
    answer.wait_seconds = std::max<std::int64_t>(1, response.wait_seconds.value_or(1));
  }
  return answer;
}

Result<PaymentGrant> grant_from_own_copy(db::Connection& conn, PaymentGrants& book, const PaymentRequestEvent& ask) {
  const HeldPayments held = TRY(held_payments(conn, ask.order_id));
  return book.grant(ask.terminal_id, ask.order_id, ask.idempotency_key, commands::to_paise(ask.amount),
                    commands::to_paise(ask.grand_total), held);
}

}  // namespace tavolyn::sync
