#pragma once
// How every request to a delivery platform's partner API is sent: with a
// time-out per attempt, retries with a doubling pause for the failures worth
// another attempt, and a circuit breaker that stops sending to a platform
// after repeated failures, so that a platform that is down is not hammered
// by every queued notice and the queue moves on to the others.
//
// A request is sent as the platform client built it; the reply of a 200-299
// status is read as the reply type the caller names. Failures, all as
// AggregatorError:
//   the breaker refuses          CircuitOpen (the platform's text); nothing sent
//   the attempt ran out of time  Timeout (the configured time-out)
//   no connection                Network "Connection failed: " + the transport's text
//   other transport failures     Network (the transport's text)
//   401 / 404                    Authentication / OrderNotFound (the body's reason)
//   429                          RateLimited (60 s; the next attempt waits that long)
//   other non-2xx                Api (status, the body's reason)
// The body's reason is in words: the message of a JSON body, a text body as
// sent (up to 200 bytes), "no reason given" for a body without words.
//   a 2xx body that does not read  Internal "Failed to parse response: " + why
// Network, Timeout, RateLimited and Api at 500 or above are retried up to
// `max_retries` times; each failed attempt counts towards the breaker, and
// only a reply that reads resets it. The breaker is asked once per request.
//
// Thread safety: a client and its breaker may be used from many threads at
// once; the breaker's lock is never held across a request or a pause.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "commands/kit/services.hpp"
#include "common/result.hpp"
#include "json/json.hpp"
#include "models/aggregator/platform.hpp"
#include "net/http_client.hpp"

namespace tavolyn::aggregator {

struct AggregatorHttpConfig {
  std::uint64_t request_timeout_ms = 30'000;  // one attempt, connecting to the last byte
  std::uint64_t retry_base_delay_ms = 1'000;  // doubled before the first retry
  std::uint64_t retry_max_delay_ms = 30'000;  // cap of the doubled pause (not of a rate limit's)
  std::uint64_t breaker_open_ms = 60'000;     // how long an open breaker refuses
  std::uint32_t max_retries = 3;              // after the first attempt
  std::uint32_t failure_threshold = 5;        // failures in a row that open the breaker
};

enum class CircuitState : std::uint8_t { Closed = 0, Open = 1, HalfOpen = 2 };

// Times are the wall clock's milliseconds since the epoch (0 before it).
class CircuitBreaker {
 public:
  CircuitBreaker(models::Platform platform, const AggregatorHttpConfig& config,
                 const commands::Clock& clock = commands::system_clock());

  CircuitState state() const;
  std::uint32_t failure_count() const { return failure_count_.load(); }

 private:
  friend Result<void, models::AggregatorError> breaker_allow_request(CircuitBreaker& breaker);
  friend void breaker_record_success(CircuitBreaker& breaker);
  friend void breaker_record_failure(CircuitBreaker& breaker);
  std::uint64_t now_ms() const;

  const models::Platform platform_;
  const std::uint64_t open_ms_;
  const std::uint32_t threshold_;
  const commands::Clock& clock_;
  mutable std::mutex mutex_;
  CircuitState state_ = CircuitState::Closed;  // guarded by mutex_
  std::uint64_t last_failure_ms_ = 0;          // guarded by mutex_
  std::uint64_t last_success_ms_ = 0;          // guarded by mutex_
  std::atomic<std::uint32_t> failure_count_{0};
};

// Open: refuses with CircuitOpen until `breaker_open_ms` have passed since
// the last failure, then turns half-open and lets every request through
// until an attempt ends.
Result<void, models::AggregatorError> breaker_allow_request(CircuitBreaker& breaker);
void breaker_record_success(CircuitBreaker& breaker);
void breaker_record_failure(CircuitBreaker& breaker);

// The pause before a retry. One that ends early (the notices' processor
// stopping) ends the request with the failure of the attempt before it;
// once it reports stopped(), the attempt in flight is cut short too
// (Network "Request cancelled"), so that a platform that does not answer
// keeps no stop waiting for its time-out.
class RetryPause {
 public:
  virtual ~RetryPause() = default;
  // False when the pause was cut short.
  virtual bool pause(std::chrono::milliseconds delay) const = 0;
  virtual bool stopped() const { return false; }
};
// Sleeps the whole delay.
const RetryPause& sleeping_pause();

class AggregatorHttpClient {
 public:
  AggregatorHttpClient(models::Platform platform, AggregatorHttpConfig config,
                       const net::HttpClient& http = net::system_http_client(),
                       const commands::Clock& clock = commands::system_clock(),
                       const RetryPause& pause = sleeping_pause());

  models::Platform platform() const { return platform_; }
  const AggregatorHttpConfig& config() const { return config_; }
  CircuitBreaker& breaker() const { return *breaker_; }

  // Sends `request` by the rules above; `read` takes a 2xx body and gives
  // the reason it does not read, if it does not.
  Result<void, models::AggregatorError> send(
      const net::HttpRequest& request,
      const std::function<std::optional<std::string>(std::string_view body)>& read) const;

 private:
  models::Platform platform_;
  AggregatorHttpConfig config_;
  const net::HttpClient& http_;
  const RetryPause& pause_;
  std::shared_ptr<CircuitBreaker> breaker_;
};

AggregatorHttpClient new_aggregator_http_client(models::Platform platform, AggregatorHttpConfig config);

// The request sent and its 2xx reply read as R.
template <class R>
Result<R, models::AggregatorError> send_request(const AggregatorHttpClient& client, const net::HttpRequest& request) {
  std::optional<R> reply;
  auto sent = client.send(request, [&](std::string_view body) -> std::optional<std::string> {
    auto read = json::from_json<R>(body);
    if (!read) return std::move(read).error();
    reply = std::move(read).value();
    return std::nullopt;
  });
  if (!sent) return err(std::move(sent).error());
  return std::move(*reply);
}

// The error a platform's 2xx reply reports in its body, by its code
// (UrbanPiper's in lower case, Swiggy's and Zomato's in upper case, compared exactly):
// an unknown code is Api with status 400 and "<code>: <message>".
models::AggregatorError map_urbanpiper_error_code(std::string_view code, std::string_view message);
models::AggregatorError map_swiggy_error_code(std::string_view code, std::string_view message);
models::AggregatorError map_zomato_error_code(std::string_view code, std::string_view message);

}  // namespace tavolyn::aggregator
