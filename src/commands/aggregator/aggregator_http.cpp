#include "commands/aggregator/aggregator_http.hpp"

#include <limits>
#include <thread>
#include <utility>

#include "common/log.hpp"

namespace tavolyn::aggregator {
namespace {

using models::AggregatorError;
using Kind = AggregatorError::Kind;

auto logger() { return log::get("tavolyn_lib::aggregator::http"); }

// A rate limit's seconds in milliseconds, or twice the pause, each kept
// below the largest value instead of wrapping round to a short pause.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// Platforms rarely say how long to wait; a minute is what they ask for most.
constexpr std::uint64_t kRateLimitSeconds = 60;

class SleepingPause final : public RetryPause {
 public:
  bool pause(std::chrono::milliseconds delay) const override {
    std::this_thread::sleep_for(delay);
    return true;
  }
};

AggregatorError transport_failure(const std::string& error, std::uint64_t timeout_ms) {
  if (net::is_timeout_error(error)) return AggregatorError::timeout(timeout_ms);
  if (net::is_connection_error(error)) return AggregatorError::of(Kind::Network, "Connection failed: " + error);
  return AggregatorError::of(Kind::Network, error);
}

// The longest reason kept from a refusal's body: a sentence, never a page.
constexpr std::size_t kReasonBytes = 200;

// A text cut to kReasonBytes, never inside a UTF-8 character.
std::string sentence(std::string_view text) {
  if (text.size() <= kReasonBytes) return std::string(text);
  std::size_t cut = kReasonBytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0U) == 0x80U) --cut;
  return std::string(text.substr(0, cut)) + "\u2026";
}

// A refusal's reason in the platform's own words, as an owner reads it on
// the screen and in the log: the message a JSON body carries (platforms put
// it under one of a few keys, or under an "error" object), a plain text body
// as sent, cut to a sentence; a body with no words (empty, a web page, JSON
// without a message) says so, never its raw markup.
std::string reason_in_words(std::string_view body) {
  constexpr std::string_view kSpace = " \t\r\n";
  const auto first = body.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return "no reason given";
  body = body.substr(first, body.find_last_not_of(kSpace) - first + 1);
  if (body.front() == '<') return "no reason given";
  if (body.front() != '{' && body.front() != '[') return sentence(body);
  auto tree = json::parse(body);
  if (!tree) return sentence(body);
  const auto words_of = [](const json::Value& v) -> std::optional<std::string> {
    if (!v.is_object()) return std::nullopt;
    for (std::string_view key : {"message", "error_message", "errorMessage", "error_description", "description",
                                 "detail", "reason", "msg", "error"}) {
      const json::Value* found = v.find(key);
      if (found != nullptr && found->is_string() && !found->as_string().empty()) {
        return std::string(found->as_string());
      }
    }
    return std::nullopt;
  };
  if (auto words = words_of(*tree)) return sentence(*words);
  if (tree->is_object()) {
    if (const json::Value* error = tree->find("error"); error != nullptr) {
      if (auto words = words_of(*error)) return sentence(*words);
    }
  }
  return "no reason given";
}

AggregatorError refusal(const net::HttpResponse& reply) {
  switch (reply.status) {
    case 401: return AggregatorError::of(Kind::Authentication, reason_in_words(reply.body));
    case 404: return AggregatorError::of(Kind::OrderNotFound, reason_in_words(reply.body));
    case 429: return AggregatorError::rate_limited(kRateLimitSeconds);
    default: return AggregatorError::api(static_cast<std::uint16_t>(reply.status), reason_in_words(reply.body));
  }
}

}  // namespace

CircuitBreaker::CircuitBreaker(models::Platform platform, const AggregatorHttpConfig& config,
                               const commands::Clock& clock)
    : platform_(platform), open_ms_(config.breaker_open_ms), threshold_(config.failure_threshold), clock_(clock) {}

CircuitState CircuitBreaker::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

std::uint64_t CircuitBreaker::now_ms() const {
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
  return since < 0 ? 0 : static_cast<std::uint64_t>(since);
}

Result<void, AggregatorError> breaker_allow_request(CircuitBreaker& b) {
  std::lock_guard lock(b.mutex_);
  if (b.state_ != CircuitState::Open) return {};
  const std::uint64_t now = b.now_ms();
  const std::uint64_t since = now > b.last_failure_ms_ ? now - b.last_failure_ms_ : 0;
  if (since < b.open_ms_) return err(AggregatorError::of(Kind::CircuitOpen, models::platform_name(b.platform_)));
  b.state_ = CircuitState::HalfOpen;
  logger()->info("Circuit breaker moved to half-open state");
  return {};
}

void breaker_record_success(CircuitBreaker& b) {
  std::lock_guard lock(b.mutex_);
  b.failure_count_.store(0);
  b.last_success_ms_ = b.now_ms();
  if (b.state_ == CircuitState::HalfOpen) {
    b.state_ = CircuitState::Closed;
    logger()->info("Circuit breaker closed after successful request");
  }
}

void breaker_record_failure(CircuitBreaker& b) {
  std::lock_guard lock(b.mutex_);
  const std::uint32_t count = b.failure_count_.fetch_add(1) + 1;
  b.last_failure_ms_ = b.now_ms();
  if (b.state_ == CircuitState::HalfOpen) {
    b.state_ = CircuitState::Open;
    logger()->warn("Circuit breaker re-opened after failed half-open test");
  } else if (b.state_ == CircuitState::Closed && count >= b.threshold_) {
    b.state_ = CircuitState::Open;
    logger()->warn("Circuit breaker opened after {} failures", count);
  }
}

const RetryPause& sleeping_pause() {
  static const SleepingPause pause;
  return pause;
}

AggregatorHttpClient::AggregatorHttpClient(models::Platform platform, AggregatorHttpConfig config,
                                           const net::HttpClient& http, const commands::Clock& clock,
                                           const RetryPause& pause)
    : platform_(platform),
      config_(config),
      http_(http),
      pause_(pause),
      breaker_(std::make_shared<CircuitBreaker>(platform, config, clock)) {}

AggregatorHttpClient new_aggregator_http_client(models::Platform platform, AggregatorHttpConfig config) {
  return AggregatorHttpClient(platform, config);
}

Result<void, AggregatorError> AggregatorHttpClient::send(
    const net::HttpRequest& request,
    const std::function<std::optional<std::string>(std::string_view body)>& read) const {
  // Held for the whole request, so that a client going away mid-request
  // leaves the books it is writing.
  const std::shared_ptr<CircuitBreaker> breaker = breaker_;
  TRY(breaker_allow_request(*breaker));
  const std::string platform = models::platform_name(platform_);
  std::uint64_t delay = config_.retry_base_delay_ms;
  for (std::uint32_t attempt = 0;; ++attempt) {
    net::HttpRequest sent = request;
    sent.timeout = std::chrono::milliseconds(config_.request_timeout_ms);
    sent.cancelled = [&pause = pause_] { return pause.stopped(); };
    auto reply = http_.send(sent);
    AggregatorError failure;
    if (!reply) {
      failure = transport_failure(reply.error(), config_.request_timeout_ms);
    } else if (reply->status < 200 || reply->status > 299) {
      failure = refusal(*reply);
    } else if (auto unread = read(reply->body)) {
      failure = AggregatorError::of(Kind::Internal, "Failed to parse response: " + *unread);
    } else {
      breaker_record_success(*breaker);
      return {};
    }
    breaker_record_failure(*breaker);
    if (!failure.retryable() || attempt >= config_.max_retries) return err(std::move(failure));
    delay = failure.kind == Kind::RateLimited ? saturating_mul(failure.count, 1000) : saturating_mul(delay, 2);
    if (failure.kind != Kind::RateLimited && delay > config_.retry_max_delay_ms) delay = config_.retry_max_delay_ms;
    logger()->debug("[{}] Retry attempt {} after {}ms delay", platform, attempt + 1, delay);
    if (!pause_.pause(std::chrono::milliseconds(delay))) return err(std::move(failure));
  }
}

namespace {

struct CodeRule {
  std::string_view urbanpiper, swiggy, zomato;
  Kind kind;
};

// Empty: the platform has no such code.
constexpr CodeRule kCodes[] = {
    {"unauthorized", "AUTH_ERROR", "AUTH_FAILED", Kind::Authentication},
    {"invalid_token", "INVALID_TOKEN", "INVALID_TOKEN", Kind::Authentication},
    {"authentication_failed", "", "", Kind::Authentication},
    {"internal_error", "INTERNAL_ERROR", "INTERNAL_ERROR", Kind::Api},
    {"order_not_found", "ORDER_NOT_FOUND", "ORDER_NOT_FOUND", Kind::OrderNotFound},
    {"invalid_request", "INVALID_REQUEST", "INVALID_REQUEST", Kind::InvalidRequest},
    {"location_not_found", "", "", Kind::PlatformNotConfigured},
    {"rate_limit_exceeded", "RATE_LIMIT_EXCEEDED", "RATE_LIMITED", Kind::RateLimited},
};

AggregatorError by_code(std::string_view code, std::string_view message, std::string_view CodeRule::*column) {
  for (const CodeRule& rule : kCodes) {
    if (rule.*column != code || code.empty()) continue;
    switch (rule.kind) {
      case Kind::Api: return AggregatorError::api(500, std::string(message));
      case Kind::RateLimited: return AggregatorError::rate_limited(kRateLimitSeconds);
      default: return AggregatorError::of(rule.kind, std::string(message));
    }
  }
  return AggregatorError::api(400, std::string(code) + ": " + std::string(message));
}

}  // namespace

AggregatorError map_urbanpiper_error_code(std::string_view code, std::string_view message) {
  return by_code(code, message, &CodeRule::urbanpiper);
}

AggregatorError map_swiggy_error_code(std::string_view code, std::string_view message) {
  return by_code(code, message, &CodeRule::swiggy);
}

AggregatorError map_zomato_error_code(std::string_view code, std::string_view message) {
  return by_code(code, message, &CodeRule::zomato);
}

}  // namespace tavolyn::aggregator
